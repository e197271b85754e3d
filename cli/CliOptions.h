// What the command line of datascript-cli asks for: the connection, the command, its tables and
// where its output goes, read with CLI11. The help text and the manual page come from the same
// definitions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Compression.h"
#include "ScriptOptions.h"
#include "TableNames.h"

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
    // A file whose first line is the password; only its owner may read it.
    std::optional<std::filesystem::path> passwordFile;
    // The folder of a Conn.ini to start from; the flags given win over its values.
    std::optional<std::filesystem::path> configFolder;
    // Seconds to wait for the login (sqlcmd's -l) and for each answer of a statement (its -t),
    // 0 waiting for ever; nullopt leaves the tool's 15 s and 30 s (a login timeout of Conn.ini
    // wins over the 15 s).
    std::optional<unsigned long> loginTimeout;
    std::optional<unsigned long> statementTimeout;
    // Encryption of the connection asked for (sqlcmd's -N): "mandatory", "optional" or
    // "strict", as the connection string's Encrypt entry takes it.
    std::optional<std::string> encrypt;
};

// pg_dump's patterns: "*" stands for any text and "?" for any one character, a part in brackets
// taken literally; names compare as the server compares them.
struct TablePatterns {
    std::vector<TableName> tables;           // --table: tables to take (TABLE or SCHEMA.TABLE)
    std::vector<TableName> excludedTables;   // -T/--exclude-table
    std::vector<TableName> schemas;          // -n/--schema: every table of these (name only)
    std::vector<TableName> excludedSchemas;  // --exclude-schema

    bool empty() const {
        return tables.empty() && excludedTables.empty() && schemas.empty() &&
               excludedSchemas.empty();
    }
    bool operator==(const TablePatterns&) const = default;
};

struct TableOptions {
    std::vector<TableName> names;                     // as given, in order
    std::optional<std::filesystem::path> tablesFile;  // names one a line
    bool all = false;                                 // every table of the table list
    TablePatterns patterns;
    // For the two scripts: take the names as an order list as given, without walking the keys.
    bool asOrdered = false;
};

// --where TABLE=CONDITION as given.
struct GivenRowFilter {
    TableName table;
    std::string condition;
};

struct OutputOptions {
    // Written atomically; nullopt (or "-" on the command line) streams to standard output.
    std::optional<std::filesystem::path> file;
    bool quiet = false;  // no progress
    // Compressed by -o FILE's ending (.gz, .zst) or by --compress; level 0 is the library's
    // default.
    Compression compression = Compression::None;
    int compressionLevel = 0;
    // The two scripts: each table's block in a file of its own in this folder, and load.sql.
    std::optional<std::filesystem::path> splitFolder;
};

struct CliOptions {
    Command command = Command::Tables;
    ConnectionOptions connection;
    TableOptions tables;
    // The shape of the two scripts; the defaults give the window's. Its row filters are those
    // of `rowFilters` once their tables are found.
    ds::ScriptOptions script;
    std::vector<GivenRowFilter> rowFilters;
    // insert-script: tables read at once, each over a connection of its own.
    std::size_t jobs = 1;
    // insert-script: every table read in one transaction at SNAPSHOT isolation.
    bool snapshot = false;
    // tables: each as [schema].[name].
    bool qualifiedNames = false;
    OutputOptions output;
};

struct ParsedCommandLine {
    enum class Outcome {
        Run,         // `options` hold what to do
        Help,        // `text` is the help or the version asked for, for standard output
        UsageError,  // `text` says what is wrong, in one line
    };
    Outcome outcome = Outcome::UsageError;
    CliOptions options;
    std::string text;
};

// The value of an environment variable, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process's environment.
std::optional<std::string> ProcessEnvironment(const std::string& name);

// Reads the arguments after the program's name. Where no flag and no --config give them, the
// server, database and login come from sqlcmd's variables SQLCMDSERVER, SQLCMDDBNAME and
// SQLCMDUSER of `environment`. Never throws for bad input: a usage error comes back as its
// outcome.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& environment = ProcessEnvironment);

// The program's version, as -V prints it.
const char* ProgramVersion();

// The manual page datascript-cli(1), in roff, built from the help texts.
std::string ManualPage();

// The bash completion of datascript-cli, built from the same definitions: commands, options
// (those of the command being typed), the values some options take, and file names.
std::string BashCompletion();

}  // namespace ds::cli
