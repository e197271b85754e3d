// What the command line of datascript-cli asks for: the connection, the command, its tables and
// where its output goes, read with CLI11. The help text and the manual page come from the same
// definitions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ScriptOptions.h"

namespace ds::cli {

enum class Command {
    Databases,     // the server's databases, as the settings dialog lists them
    Tables,        // the user tables, as the window's table list shows them
    InsertOrder,   // the insert-order list of the tables
    DeleteOrder,   // the delete-order list of the tables
    InsertScript,  // the insert script of the insert-order list
    DeleteScript,  // the delete script of the delete-order list
};

// The command's name on the command line ("insert-script").
const char* CommandName(Command command);
// Whether the command works on a list of tables.
bool TakesTables(Command command);
// Whether the command writes a script.
bool WritesScript(Command command);

// Named as sqlcmd names them. A value not given stays nullopt; the password never comes from
// the command line.
struct ConnectionOptions {
    std::optional<std::string> server;
    std::optional<std::string> database;
    std::optional<std::string> user;
    bool integrated = false;
    std::optional<std::string> driver;
    // Trust the server's certificate without checking it (sqlcmd's -C), for servers whose
    // certificate the client cannot verify (Microsoft's Driver 18 encrypts by default).
    bool trustServerCertificate = false;
    // The environment variable holding the password (DATASCRIPT_PASSWORD unless named).
    std::optional<std::string> passwordVariable;
    // The folder of a Conn.ini to start from; the flags given win over its values.
    std::optional<std::filesystem::path> configFolder;
};

struct TableOptions {
    std::vector<std::string> names;                   // as given, in order
    std::optional<std::filesystem::path> tablesFile;  // names one a line
    bool all = false;                                 // every table of the table list
    // For the two scripts: take the names as an order list as given, without walking the keys.
    bool asOrdered = false;
};

struct OutputOptions {
    // Written atomically; nullopt (or "-" on the command line) streams to standard output.
    std::optional<std::filesystem::path> file;
    bool quiet = false;  // no progress
};

struct CliOptions {
    Command command = Command::Tables;
    ConnectionOptions connection;
    TableOptions tables;
    // The shape of the two scripts; the defaults give the window's.
    ds::ScriptOptions script;
    // insert-script: tables read at once, each over a connection of its own.
    std::size_t jobs = 1;
    OutputOptions output;
};

struct ParsedCommandLine {
    enum class Outcome {
        Run,         // `options` hold what to do
        Help,        // `text` is the help asked for, for standard output
        UsageError,  // `text` says what is wrong, in one line
    };
    Outcome outcome = Outcome::UsageError;
    CliOptions options;
    std::string text;
};

// Reads the arguments after the program's name. Never throws for bad input: a usage error comes
// back as its outcome.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The manual page datascript-cli(1), in roff, built from the help texts.
std::string ManualPage();

}  // namespace ds::cli
