#include "CliOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "AsciiText.h"
#include "CliErrors.h"
#include "CliText.h"
#include "ConnectionKeywords.h"
#include "ProgressView.h"
#include "TableNames.h"
#include "Utf8Path.h"

#ifndef DS_VERSION
#define DS_VERSION "unknown"
#endif

namespace ds::cli {

namespace {

constexpr const char* ProgramName = "datascript-cli";
constexpr const char* Synopsis = "datascript-cli [CONNECTION] COMMAND [OPTIONS] [TABLE...]";

struct CommandInfo {
    Command command;
    const char* name;
    const char* description;
};

constexpr std::array<CommandInfo, 6> Commands{{
    {Command::Databases, "databases",
     Noop("the server's databases, one a line (the settings dialog's list)")},
    {Command::Tables, "tables", Noop("the user tables, one a line (the window's table list)")},
    {Command::InsertOrder, "insert-order",
     Noop("the insert-order list of the TABLEs, dash lines included")},
    {Command::DeleteOrder, "delete-order", Noop("the delete-order list of the TABLEs")},
    {Command::InsertScript, "insert-script",
     Noop("the insert script of the insert-order list of the TABLEs")},
    {Command::DeleteScript, "delete-script",
     Noop("the delete script of the delete-order list of the TABLEs")},
}};

// Connections of one insert-script run at most.
constexpr std::size_t MaxJobs = 64;

constexpr const char* Description = Noop(
    "Writes the lists and the INSERT and DELETE scripts of the datascript window without a\n"
    "window: the server's databases, the user tables, the insert-order and delete-order lists\n"
    "of chosen tables (parents first, children first), and the scripts of those lists, byte for\n"
    "byte as the window writes them.");

constexpr const char* Footer = Noop(
    "Password: the password of -U comes from the variable named by --password-env, or from\n"
    "the file of --password-file, else from the environment variable DATASCRIPT_PASSWORD or\n"
    "sqlcmd's SQLCMDPASSWORD, else it is asked on the terminal without echo; it is never taken\n"
    "from the command line. SQLCMDSERVER, SQLCMDDBNAME and SQLCMDUSER stand for -S, -d and -U\n"
    "where neither they nor --config are given.\n"
    "\n"
    "Output: lists and scripts are lines ended by CR LF, as the window writes them. Progress\n"
    "goes to standard error: a bar on a terminal, else one line per table when it ends, and\n"
    "a last line with the totals.\n"
    "Ctrl-C (SIGINT), SIGTERM or SIGHUP cancels the running statement, and so does a closed\n"
    "pipe on standard output or error; a file named by -o is left as it was. A second Ctrl-C\n"
    "ends the program at once.\n"
    "\n"
    "Exit status: 0 success; 1 failure, with one line on standard error saying why; 2 usage\n"
    "error; 129 ended by SIGHUP; 130 interrupted by SIGINT; 141 ended by a closed pipe\n"
    "(quietly); 143 ended by SIGTERM.\n"
    "\n"
    "Run 'datascript-cli COMMAND --help' for the options of one command.");

bool IsCommandName(std::string_view name) {
    return std::any_of(Commands.begin(), Commands.end(),
                       [name](const CommandInfo& info) { return name == info.name; });
}

const CommandInfo& InfoOf(Command command) {
    for (const CommandInfo& info : Commands) {
        if (info.command == command) {
            return info;
        }
    }
    return Commands.front();
}

// A count given on the command line: digits only, from `least` to `most`. CLI11's own checks
// would call "abc" a number out of some floating-point range.
CLI::Validator WholeNumber(std::size_t least, std::size_t most) {
    return CLI::Validator(
        [least, most](std::string& value) -> std::string {
            const bool digits = !value.empty() && value.size() <= 9 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoul(value) >= least && std::stoul(value) <= most) {
                return {};
            }
            return Tr("\"{0}\" is not a whole number from {1} to {2}",
                      {value, std::to_string(least), std::to_string(most)});
        },
        "");
}

// The largest timeout, in seconds: what the connection string's Connect Timeout takes.
constexpr std::size_t MaxTimeoutSeconds = 65535;

// A timeout in seconds, 0 for none; `hint` ends the message for a value that is no number.
CLI::Validator Seconds(std::string hint) {
    return CLI::Validator(
        [hint](std::string& value) -> std::string {
            const bool digits = !value.empty() && value.size() <= 5 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoul(value) <= MaxTimeoutSeconds) {
                return {};
            }
            return Tr("\"{0}\" is not a number of seconds from 0 (none) to {1}",
                      {value, std::to_string(MaxTimeoutSeconds)}) +
                   hint;
        },
        "");
}

// sqlcmd's -N values: s[trict], m[andatory], o[ptional], and the Encrypt entry's own words.
std::optional<std::string> EncryptMode(std::string_view value) {
    const struct {
        std::string_view given;
        std::string_view mode;
    } modes[] = {{"", "mandatory"},     {"m", "mandatory"},   {"mandatory", "mandatory"},
                 {"true", "mandatory"}, {"yes", "mandatory"}, {"s", "strict"},
                 {"strict", "strict"},  {"o", "optional"},    {"optional", "optional"},
                 {"false", "optional"}, {"no", "optional"}};
    for (const auto& m : modes) {
        if (SameAscii(value, m.given)) {
            return std::string(m.mode);
        }
    }
    return std::nullopt;
}

// What --compress takes, for its usage error.
std::string CompressionChoices() {
    const LevelRange gzip = LevelsOf(Compression::Gzip);
    const LevelRange zstd = LevelsOf(Compression::Zstd);
    if (!CompressionBuiltIn(Compression::Zstd)) {
        return Tr("gzip or gzip:LEVEL ({0} to {1})",
                  {std::to_string(gzip.least), std::to_string(gzip.most)});
    }
    return Tr("gzip, gzip:LEVEL ({0} to {1}), zstd or zstd:LEVEL ({2} to {3})",
              {std::to_string(gzip.least), std::to_string(gzip.most), std::to_string(zstd.least),
               std::to_string(zstd.most)});
}

// Why this build cannot write `method`, or nullopt.
std::optional<std::string> CompressionProblem(Compression method) {
    if (CompressionBuiltIn(method)) {
        return std::nullopt;
    }
    return Tr(
        "zstd: this build of datascript-cli writes gzip only (the Windows build has no "
        "zstd library); name the file .gz or give --compress gzip");
}

// CLI11's own messages of the errors it finds, in the chosen language, where their form is
// known; others as CLI11 words them.
std::string ParseErrorText(const CLI::ParseError& error) {
    const std::string what = OneLine(error.what());
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        const std::size_t at = what.find(" excludes ");
        if (at != std::string::npos) {
            return Tr("{0} cannot go with {1}", {what.substr(0, at), what.substr(at + 10)});
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const std::size_t colon = what.find(':');
        if (colon != std::string::npos && what.find("missing") != std::string::npos) {
            return Tr("{0} takes a value", {what.substr(0, colon)});
        }
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const std::size_t colon = what.find(": ");
        if (colon != std::string::npos) {
            return Tr("unexpected argument: {0}", {what.substr(colon + 2)});
        }
    }
    return what;
}

// The problem of a server or driver name (ConnectionKeywords.h) in the chosen language.
std::string ConnectionProblem(const std::string& problem) {
    static constexpr const char* Fixed[] = {
        Noop("the driver name is empty"),
        Noop("a driver is named as the driver manager lists it (odbcinst -q -d), not by the path "
             "of a library"),
        Noop("the driver name holds a control character"),
        Noop("the port is not a number from 1 to 65535"),
    };
    for (const char* text : Fixed) {
        if (problem == text) {
            return Tr(text);
        }
    }
    const std::string comma = "write the port after a comma, as SQL Server names it: ";
    if (problem.starts_with(comma)) {
        return Tr("write the port after a comma, as SQL Server names it: {0}",
                  {problem.substr(comma.size())});
    }
    return problem;
}

// Why a table name given cannot name a table, as the line of a usage error.
std::string NameProblem(const TableNameRead& read, const std::string& given) {
    switch (read.kind) {
        case TableNameProblem::Unclosed:
            return Tr("the table name {0} has no closing ]", {OneLine(given)});
        case TableNameProblem::TextAfter:
            return Tr("the table name {0} holds text after its closing ]", {OneLine(given)});
        case TableNameProblem::Empty:
        case TableNameProblem::None:
            break;
    }
    return Tr("the table name {0} is empty", {OneLine(given)});
}

// The usage line names the parts of the command line as the synopsis does.
class UsageFormatter final : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        if (app->get_parent() == nullptr) {
            return Tr("Usage: ") + std::string(Synopsis) + "\n";
        }
        std::string usage = Tr("Usage: ") + std::string(ProgramName) + " [CONNECTION] " +
                            app->get_name() + " [OPTIONS]";
        if (!app->get_options([](const CLI::Option* o) { return o->get_positional(); }).empty()) {
            usage += " [TABLE...]";
        }
        return usage + "\n";
    }

    // The value's name only; which options exclude each other the errors say.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_type_size() == 0) {
            return {};
        }
        // CLI11 appends each check's own wording ("N:UINT in [1 - 1000]"); the description
        // already says the range in words.
        const std::string name = option->get_type_name();
        std::string text;
        if (!name.empty()) {
            text = " " + name.substr(0, name.find(':'));
        }
        if (option->get_expected_max() == CLI::detail::expected_max_vector_size) {
            text += " ...";
        }
        return text;
    }

    // Long descriptions wrapped at word boundaries, so that no help or manual-page line runs
    // past HelpWidth columns; CLI11 indents each line after a break to the description column.
    std::string make_option_desc(const CLI::Option* option) const override {
        return WrappedText(option->get_description(), HelpWidth - get_column_width());
    }

private:
    static constexpr std::size_t HelpWidth = 100;

    // Breaks at blanks, and between two characters of the wide scripts (Chinese), which have
    // no blanks between words; a closing punctuation mark stays with the character before it.
    static std::string WrappedText(const std::string& text, std::size_t width) {
        struct Atom {
            std::string text;
            bool blankBefore = false;
        };
        std::vector<Atom> atoms;
        bool blank = false;
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::string unit = text.substr(i, length);
            i += length;
            if (unit == " ") {
                blank = true;
                continue;
            }
            const bool wide = DisplayWidth(unit) == 2;
            const bool closing = unit == "，" || unit == "。" || unit == "；" || unit == "：" ||
                                 unit == "）" || unit == "、" || unit == "”";
            const bool joins =
                !atoms.empty() && !blank &&
                (closing ||
                 (!wide &&
                  DisplayWidth(atoms.back().text.substr(atoms.back().text.size() - 1)) == 1 &&
                  static_cast<unsigned char>(atoms.back().text.back()) < 0x80));
            if (joins) {
                atoms.back().text += unit;
            } else {
                atoms.push_back({unit, blank});
            }
            blank = false;
        }
        std::string out;
        std::size_t lineWidth = 0;
        for (const Atom& atom : atoms) {
            const auto atomWidth = static_cast<std::size_t>(DisplayWidth(atom.text));
            const std::size_t gap = atom.blankBefore && lineWidth > 0 ? 1 : 0;
            if (lineWidth > 0 && lineWidth + gap + atomWidth > width) {
                out += '\n';
                lineWidth = 0;
            } else if (gap > 0) {
                out += ' ';
                ++lineWidth;
            }
            out += atom.text;
            lineWidth += atomWidth;
        }
        return out;
    }
};

// The command line's definitions, bound to the values they fill.
class CommandLine {
public:
    explicit CommandLine(EnvironmentLookup environment = ProcessEnvironment)
        : environment_(std::move(environment)) {
        define();
    }

    ParsedCommandLine parse(const std::vector<std::string>& arguments);
    std::string help() { return app_.help(); }
    std::string help(Command command) { return commands_[Index(command)]->help(); }
    std::string bashCompletion() const;

private:
    static std::size_t Index(Command command) { return static_cast<std::size_t>(command); }

    void define();
    void defineTables(CLI::App& command, bool script);
    void defineScriptShape(CLI::App& command, bool insert);
    std::optional<std::string> takeRowFilters();
    std::optional<std::string> takeTableNames();
    std::optional<std::string> takePatterns();
    std::optional<std::string> takeConnection();
    std::optional<std::string> takeOutput();
    std::optional<std::string> checkConnection() const;
    bool given(const char* name) const;
    struct Scan {
        std::optional<std::string> problem;
        std::vector<std::string> tableArguments;  // as given, in order
    };
    Scan scan(const std::vector<std::string>& arguments) const;
    std::optional<std::string> check();
    std::string missingCommand() const;

    CLI::App app_{Description, ProgramName};
    std::array<CLI::App*, Commands.size()> commands_{};
    CliOptions options_;

    std::string server_, database_, user_, driver_, passwordVariable_, passwordFile_, config_,
        output_, encrypt_, compress_, split_;
    std::string password_;  // only to refuse it
    unsigned long loginTimeout_ = 0;
    unsigned long statementTimeout_ = 0;
    CLI::Option* serverOption_ = nullptr;
    CLI::Option* databaseOption_ = nullptr;
    CLI::Option* userOption_ = nullptr;
    CLI::Option* driverOption_ = nullptr;
    CLI::Option* passwordVariableOption_ = nullptr;
    CLI::Option* passwordFileOption_ = nullptr;
    CLI::Option* configOption_ = nullptr;
    CLI::Option* loginTimeoutOption_ = nullptr;
    CLI::Option* statementTimeoutOption_ = nullptr;
    CLI::Option* encryptOption_ = nullptr;
    CLI::Option* outputOption_ = nullptr;
    CLI::Option* compressOption_ = nullptr;
    CLI::Option* splitOption_ = nullptr;
    CLI::Option* passwordOption_ = nullptr;
    std::string tablesFile_;
    std::vector<std::string> positional_;      // filled by CLI11, not used (see scan())
    std::vector<std::string> rowFilters_;      // TABLE=CONDITION, as given
    std::vector<std::string> tableArguments_;  // as given, read by ReadTableName
    // The patterns as given: --table, --exclude-table, --schema, --exclude-schema.
    std::array<std::vector<std::string>, 4> patterns_;
    EnvironmentLookup environment_;
};

void CommandLine::define() {
    auto formatter = std::make_shared<UsageFormatter>();
    formatter->label("Positionals", Tr("TABLE NAMES"));
    formatter->label("OPTIONS", Tr("OPTIONS"));
    formatter->label("SUBCOMMAND", Tr("COMMAND"));
    formatter->label("SUBCOMMANDS", Tr("COMMANDS"));
    formatter->column_width(26);
    app_.formatter(formatter);
    app_.option_defaults()->group(Tr("Options"));
    app_.description(Tr(Description));
    app_.footer(Tr(Footer));
    app_.set_help_flag("-h,--help", Tr("this help, and with a command's name before it that "
                                       "command's"));
    app_.require_subcommand(1);
    app_.fallthrough();

    const std::string connection = Tr("CONNECTION (as sqlcmd names them)");
    serverOption_ = app_.add_option("-S,--server", server_, Tr("host, host,port or host\\instance"))
                        ->type_name("NAME")
                        ->group(connection);
    databaseOption_ = app_.add_option("-d,--database", database_, Tr("the database"))
                          ->type_name("NAME")
                          ->group(connection);
    userOption_ = app_.add_option("-U,--user", user_,
                                  Tr("SQL Server login (for its password see Password below)"))
                      ->type_name("NAME")
                      ->group(connection);
    CLI::Option* integrated =
        app_.add_flag("-E,--integrated", options_.connection.integrated, Tr("integrated security"))
            ->group(connection);
    integrated->excludes(userOption_);
    passwordVariableOption_ =
        app_.add_option("--password-env", passwordVariable_,
                        Tr("the environment variable that holds the password"))
            ->type_name("VAR")
            ->group(connection);
    passwordFileOption_ =
        app_.add_option("--password-file", passwordFile_,
                        Tr("the password is the first line of FILE, which only its owner may read "
                           "(mode 600 or 400; on Windows no one but its owner, SYSTEM and the "
                           "Administrators may read it)"))
            ->type_name("FILE")
            ->group(connection);
    passwordFileOption_->excludes(passwordVariableOption_)->excludes(integrated);
    driverOption_ = app_.add_option("--driver", driver_,
                                    Tr("an ODBC driver name, else the tool's usual choice"))
                        ->type_name("NAME")
                        ->group(connection);
    encryptOption_ =
        app_.add_option("-N,--encrypt", encrypt_,
                        Tr("encrypt the connection, as sqlcmd -N does: -N or -Nm mandatory, -Ns "
                           "strict (TDS 8.0), -No optional (the driver's default stays otherwise)"))
            ->type_name("[s|m|o]")
            ->expected(0, 1)
            ->group(connection);
    app_.add_flag("-C,--trust-server-certificate", options_.connection.trustServerCertificate,
                  Tr("trust the server's certificate without checking it, as sqlcmd -C does (for a "
                     "server with a self-signed certificate; only where you trust the network)"))
        ->group(connection);
    loginTimeoutOption_ =
        app_.add_option("-l,--login-timeout", loginTimeout_,
                        Tr("seconds to wait for the login, as sqlcmd -l (0 waits for ever; default "
                           "15, or Conn.ini's Connect Timeout)"))
            ->type_name("SECONDS")
            ->check(Seconds(""))
            ->group(connection);
    statementTimeoutOption_ =
        app_.add_option(
                "-t,--statement-timeout", statementTimeout_,
                Tr("seconds to wait for each answer of a statement, rows included, as "
                   "sqlcmd -t (0 waits for ever; default 30); the table pattern of pg_dump's "
                   "-t is --table here"))
            ->type_name("SECONDS")
            ->check(Seconds(Tr("; a table pattern is written --table PATTERN")))
            ->group(connection);
    configOption_ = app_.add_option("--config", config_,
                                    Tr("the connection of DIR/Conn.ini, the window's file (its "
                                       "password unprotected with your key); flags given win"))
                        ->type_name("DIR")
                        ->group(connection);
    // Taken only to refuse it with a hint, without ever echoing the value.
    passwordOption_ = app_.add_option("-P,--password", password_)->group("");

    const std::string output = Tr("OUTPUT");
    outputOption_ = app_.add_option("-o,--output", output_,
                                    Tr("write FILE atomically, as the window does; without -o, or "
                                       "with -o -, standard output"))
                        ->type_name("FILE")
                        ->group(output);
    compressOption_ =
        app_.add_option("--compress", compress_,
                        Tr("compress the output with gzip (levels 1 to 9, default 6) or zstd (1 "
                           "to 19, default 3, on several threads), still written atomically; -o "
                           "FILE.gz and -o FILE.zst compress by the name's ending without it"))
            ->type_name("METHOD")
            ->group(output);
    app_.add_flag("-q,--quiet", options_.output.quiet, Tr("no progress"))->group(output);
    app_.set_version_flag("-V,--version", std::string(ProgramName) + " " + DS_VERSION,
                          Tr("the program's version"));

    for (const CommandInfo& info : Commands) {
        CLI::App* command = app_.add_subcommand(info.name, Tr(info.description));
        command->fallthrough();
        command->group(Tr("COMMAND"));
        command->set_help_flag("-h,--help", Tr("this help"));
        command->footer(
            Tr("The CONNECTION and OUTPUT options of 'datascript-cli --help' apply as well."));
        if (TakesTables(info.command)) {
            defineTables(*command, WritesScript(info.command));
        }
        if (info.command == Command::Tables) {
            command
                ->add_flag("--qualified", options_.qualifiedNames,
                           Tr("each table as [schema].[name], which tells apart the tables of a "
                              "name that several schemas share"))
                ->group(Tr("TABLES"));
        }
        if (WritesScript(info.command)) {
            defineScriptShape(*command, info.command == Command::InsertScript);
        }
        commands_[Index(info.command)] = command;
    }
}

void CommandLine::defineTables(CLI::App& command, bool script) {
    const std::string tables = Tr("TABLES");
    CLI::Option* names =
        command
            .add_option("TABLE", positional_,
                        Tr("names as the window lists them, or in brackets as SQL writes them "
                           "([Order Lines]), each perhaps after its schema and a dot (Sales.Item, "
                           "[Sales].[Order Lines]), which tells apart the tables of a name that "
                           "several schemas share; after --, names may begin with -"))
            ->type_name("")
            ->group(tables);
    CLI::Option* file = command
                            .add_option("--tables-file", tablesFile_,
                                        Tr("names one a line, in the window's list-file format "
                                           "(blank lines skipped; - reads standard input)"))
                            ->type_name("FILE")
                            ->group(tables);
    CLI::Option* all =
        command.add_flag("--all", options_.tables.all, Tr("every table of the table list"))
            ->group(tables);
    all->excludes(names)->excludes(file);
    file->excludes(names);
    const struct {
        const char* names;
        const char* value;
        const char* description;
    } patterns[] = {
        {"--table", "PATTERN",
         Noop("the tables whose name matches PATTERN (TABLE or SCHEMA.TABLE; * any text, ? any "
              "one character, a part in brackets literal), as pg_dump's --table; may be given "
              "several times, and goes with table names, --tables-file and --all")},
        {"-T,--exclude-table", "PATTERN",
         Noop("leave out the tables that match PATTERN, whatever named or matched them")},
        {"-n,--schema", "PATTERN", Noop("every table of the schemas that match PATTERN")},
        {"--exclude-schema", "PATTERN",
         Noop("leave out every table of the schemas that match PATTERN")},
    };
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        command.add_option(patterns[i].names, patterns_[i], Tr(patterns[i].description))
            ->type_name(patterns[i].value)
            ->allow_extra_args(false)
            ->group(tables);
    }
    if (script) {
        command
            .add_flag("--as-ordered", options_.tables.asOrdered,
                      Tr("take the names as an order list as given (dash lines allowed), without "
                         "walking the keys"))
            ->group(tables);
    }
}

// The options of big loads; each is off by default, so the default script is the window's.
void CommandLine::defineScriptShape(CLI::App& command, bool insert) {
    const std::string shape = Tr("SCRIPT (each off by default: then the window's script)");
    ds::ScriptOptions& script = options_.script;
    command
        .add_option(
            "--split", split_,
            Tr("each table's block in a file of its own in DIR, NNNN_schema.name.sql, and "
               "DIR/load.sql, which reads them in order with sqlcmd's :r (run it in DIR); "
               "the folder appears, or replaces one that --split wrote, only when complete"))
        ->type_name("DIR")
        ->group(Tr("OUTPUT"));
    if (insert) {
        command
            .add_option("--rows-per-insert", script.rowsPerInsert,
                        Tr("up to N rows in one INSERT, as VALUES (...),(...) with the same column "
                           "list, literals and identity lines (1 to 1000, SQL Server's limit); a "
                           "table with a sql_variant column keeps one row per INSERT"))
            ->type_name("N")
            ->check(WholeNumber(1, ds::MaxRowsPerInsert))
            ->group(shape);
    }
    command
        .add_option("--batch", script.batchSize,
                    insert
                        ? Tr("a line GO after every N INSERT statements and after each table's "
                             "block (after its dash line), and after the constraint lines; a "
                             "table's IDENTITY_INSERT OFF and ENABLE TRIGGER lines are a batch of "
                             "their own, so that they run when a batch before them fails")
                        : Tr("a line GO after every N delete lines and after the last one, and "
                             "after the constraint lines; ENABLE TRIGGER lines are a batch of "
                             "their own"))
        ->type_name("N")
        ->check(WholeNumber(1, MaxBatchSize))
        ->group(shape);
    command
        .add_flag("--disable-triggers", script.disableTriggers,
                  insert
                      ? Tr("DISABLE TRIGGER ALL ON [t] before each table's statements and ENABLE "
                           "TRIGGER ALL ON [t] after them, so that triggers do not change the "
                           "data while it loads")
                      : Tr("DISABLE TRIGGER ALL ON [t] before each delete line and ENABLE "
                           "TRIGGER ALL ON [t] after it"))
        ->group(shape);
    command
        .add_flag(
            "--transaction", script.transaction,
            Tr("the whole script in one transaction under SET XACT_ABORT ON, so that a "
               "failure anywhere rolls everything back (DISABLE TRIGGER and NOCHECK included); "
               "and "
               "with --batch every batch after a failed one changes nothing (SET NOEXEC ON), "
               "whether the client stops or goes on; the last batches turn NOEXEC and "
               "IDENTITY_INSERT off again"))
        ->group(shape);
    command
        .add_flag("--nocheck", script.noCheck,
                  Tr("ALTER TABLE [t] NOCHECK CONSTRAINT ALL for every table of the script before "
                     "the first statement and ALTER TABLE [t] WITH CHECK CHECK CONSTRAINT ALL for "
                     "each after the last, so that foreign-key cycles and self-references load "
                     "and delete; the final check verifies all the data and fails if it does not "
                     "hold"))
        ->group(shape);
    if (insert) {
        command
            .add_option("--jobs", options_.jobs,
                        Tr("read up to N tables at once, each over a connection of its own (1 to "
                           "64; default 1); the script is byte for byte the one of --jobs 1, and a "
                           "table finished ahead of its turn waits in a temporary file beside the "
                           "output (under $TMPDIR for standard output)"))
            ->type_name("N")
            ->check(WholeNumber(1, MaxJobs))
            ->group(Tr("READING"));
        command
            .add_flag("--snapshot", options_.snapshot,
                      Tr("read every table in one transaction at SNAPSHOT isolation, so that the "
                         "script is one moment of the database (the database must allow it: "
                         "ALTER DATABASE ... SET ALLOW_SNAPSHOT_ISOLATION ON); one connection, so "
                         "not with --jobs above 1"))
            ->group(Tr("READING"));
        command
            .add_option(
                "--where", rowFilters_,
                Tr("only the rows of TABLE for which CONDITION holds, read as select * "
                   "from [TABLE] where CONDITION (once per table; TABLE must be in the "
                   "script, named as table arguments are, and ends at the first = after "
                   "it). CONDITION is your own SQL, sent to "
                   "the server as given and run with your login's rights. Rows of other "
                   "tables that reference rows left out are not followed: they are still "
                   "written, and their foreign keys fail on loading unless --nocheck, whose "
                   "final check then fails"))
            ->type_name("TABLE=CONDITION")
            ->allow_extra_args(false)
            ->group(shape);
    }
}

// --where TABLE=CONDITION: TABLE read as table arguments are, up to the "=" after it; the list
// of the script checks the rest.
std::optional<std::string> CommandLine::takeRowFilters() {
    options_.rowFilters.clear();
    for (const std::string& given : rowFilters_) {
        const TableNameRead table = ReadTableName(given, '=');
        if (table.kind != TableNameProblem::None) {
            return "--where: " + NameProblem(table, given);
        }
        if (table.end >= given.size() || table.table.name.empty() ||
            table.end + 1 == given.size()) {
            return "--where: " + Tr("TABLE=CONDITION expected, not \"{0}\"", {OneLine(given)});
        }
        options_.rowFilters.push_back({table.table, given.substr(table.end + 1)});
    }
    return std::nullopt;
}

// The table arguments as names: bracketed ones unquoted. Taken from the arguments as given,
// since CLI11 reads brackets its own way.
std::optional<std::string> CommandLine::takeTableNames() {
    options_.tables.names.clear();
    for (const std::string& argument : tableArguments_) {
        TableNameRead table = ReadTableName(argument);
        if (table.kind != TableNameProblem::None) {
            return NameProblem(table, argument);
        }
        options_.tables.names.push_back(std::move(table.table));
    }
    return std::nullopt;
}

// --table, --exclude-table, --schema and --exclude-schema, each read as a table name is; a
// schema pattern names a schema only.
std::optional<std::string> CommandLine::takePatterns() {
    TablePatterns& patterns = options_.tables.patterns;
    std::vector<TableName>* into[] = {&patterns.tables, &patterns.excludedTables, &patterns.schemas,
                                      &patterns.excludedSchemas};
    const char* names[] = {"--table", "--exclude-table", "--schema", "--exclude-schema"};
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        into[i]->clear();
        for (const std::string& given : patterns_[i]) {
            TableNameRead read = ReadTableName(given);
            if (read.kind != TableNameProblem::None) {
                return std::string(names[i]) + ": " + NameProblem(read, given);
            }
            if (i >= 2 && read.table.schema) {
                return std::string(names[i]) + ": " +
                       Tr("\"{0}\" is not a schema name (a schema pattern has no dot)",
                          {OneLine(given)});
            }
            into[i]->push_back(std::move(read.table));
        }
    }
    return std::nullopt;
}

bool CommandLine::given(const char* name) const {
    const CLI::Option* option = commands_[Index(options_.command)]->get_option_no_throw(name);
    return option != nullptr && option->count() > 0;
}

// The connection values that would only fail later, or reach the driver, named now.
std::optional<std::string> CommandLine::checkConnection() const {
    const ConnectionOptions& c = options_.connection;
    // A value taken from sqlcmd's variables is named by the variable.
    const auto source = [this](CLI::Option* option, const char* flag, const char* variable) {
        return std::string(option->count() > 0 ? flag : variable);
    };
    if (c.server) {
        const std::string from = source(serverOption_, "-S", "SQLCMDSERVER");
        if (TrimBlanks(*c.server).empty() || ServerHost(*c.server).empty()) {
            return from + ": " + Tr("the server name is empty");
        }
        if (const std::optional<std::string> problem = ServerNameProblem(*c.server)) {
            return from + ": " + ConnectionProblem(*problem);
        }
    }
    if (c.user && TrimBlanks(*c.user).empty()) {
        return source(userOption_, "-U", "SQLCMDUSER") + ": " + Tr("the login name is empty");
    }
    if (c.integrated && c.passwordVariable) {
        return "--password-env: " + std::string(Tr("integrated security (-E) takes no password"));
    }
    if (c.driver) {
        if (const std::optional<std::string> problem = DriverNameProblem(*c.driver)) {
            return "--driver: " + ConnectionProblem(*problem);
        }
    }
    return std::nullopt;
}

// The connection options given, with sqlcmd's variables for the server, database and login
// where neither a flag nor --config gives them.
std::optional<std::string> CommandLine::takeConnection() {
    ConnectionOptions& c = options_.connection;
    const auto take = [](CLI::Option* option, const std::string& value) {
        return option->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
    };
    c.server = take(serverOption_, server_);
    c.database = take(databaseOption_, database_);
    c.user = take(userOption_, user_);
    c.driver = take(driverOption_, driver_);
    c.passwordVariable = take(passwordVariableOption_, passwordVariable_);
    if (configOption_->count() > 0) {
        c.configFolder = PathFromUtf8(config_);
    }
    if (passwordFileOption_->count() > 0) {
        if (passwordFile_.empty()) {
            return "--password-file: " + std::string(Tr("the file name is empty"));
        }
        c.passwordFile = PathFromUtf8(passwordFile_);
    }
    if (!c.configFolder) {
        if (!c.server) {
            c.server = environment_("SQLCMDSERVER");
        }
        if (!c.database) {
            c.database = environment_("SQLCMDDBNAME");
        }
        if (!c.user && !c.integrated) {
            c.user = environment_("SQLCMDUSER");
        }
    }
    if (!c.server && !c.configFolder) {
        return std::string(
            Tr("no server: name one with -S NAME (or SQLCMDSERVER), or a Conn.ini "
               "folder with --config DIR"));
    }
    if (loginTimeoutOption_->count() > 0) {
        c.loginTimeout = loginTimeout_;
    }
    if (statementTimeoutOption_->count() > 0) {
        c.statementTimeout = statementTimeout_;
    }
    if (encryptOption_->count() > 0) {
        c.encrypt = EncryptMode(encrypt_);
        if (!c.encrypt) {
            return "-N: " + Tr("\"{0}\" is not an encryption mode: -N or -Nm (mandatory), -Ns "
                               "(strict), -No (optional); to leave out a schema write "
                               "--exclude-schema NAME",
                               {OneLine(encrypt_)});
        }
    }
    return checkConnection();
}

// -o, --compress and --split.
std::optional<std::string> CommandLine::takeOutput() {
    OutputOptions& output = options_.output;
    if (outputOption_->count() > 0 && output_.empty()) {
        return "-o: " + std::string(Tr("the file name is empty"));
    }
    if (outputOption_->count() > 0 && output_ != "-") {
        output.file = PathFromUtf8(output_);
    }
    const std::optional<Compression> byName =
        output.file ? CompressionOfName(PathToUtf8(output.file->filename())) : std::nullopt;
    if (byName) {
        output.compression = *byName;
    }
    if (compressOption_->count() > 0) {
        const std::optional<CompressionSetting> setting = ReadCompression(compress_);
        if (!setting) {
            return "--compress: " +
                   Tr("\"{0}\" is not {1}", {OneLine(compress_), CompressionChoices()});
        }
        if (byName && *byName != setting->method) {
            return "--compress: " + Tr("{0} does not go with -o {1}, whose ending names another "
                                       "method",
                                       {OneLine(compress_), OneLine(output_)});
        }
        output.compression = setting->method;
        output.compressionLevel = setting->level;
    }
    if (const std::optional<std::string> problem = CompressionProblem(output.compression)) {
        return *problem;
    }
    if (WritesScript(options_.command) && given("--split")) {
        if (split_.empty()) {
            return "--split: " + std::string(Tr("the folder name is empty"));
        }
        if (outputOption_->count() > 0) {
            return "--split: " + std::string(Tr("the script goes to DIR's files; -o cannot go with "
                                                "it"));
        }
        if (output.compression != Compression::None) {
            return "--split: " +
                   std::string(Tr("sqlcmd's :r reads plain files; --compress cannot go with it"));
        }
        output.splitFolder = PathFromUtf8(split_);
    }
    return std::nullopt;
}

std::optional<std::string> CommandLine::check() {
    if (passwordOption_->count() > 0) {
        return "-P: " + std::string(Tr("the password is never taken from the command line; set "
                                       "DATASCRIPT_PASSWORD or name a variable with "
                                       "--password-env"));
    }
    for (const CommandInfo& info : Commands) {
        if (commands_[Index(info.command)]->parsed()) {
            options_.command = info.command;
        }
    }
    if (std::optional<std::string> problem = takeConnection()) {
        return problem;
    }
    if (std::optional<std::string> problem = takeOutput()) {
        return problem;
    }
    if (TakesTables(options_.command)) {
        if (given("--tables-file")) {
            options_.tables.tablesFile = PathFromUtf8(tablesFile_);
        }
        if (std::optional<std::string> problem = takeTableNames()) {
            return problem;
        }
        if (std::optional<std::string> problem = takePatterns()) {
            return problem;
        }
        const TableOptions& tables = options_.tables;
        if (tables.asOrdered && !tables.patterns.empty()) {
            return std::string(
                Tr("--as-ordered takes the order list as given: --table, "
                   "--exclude-table, --schema and --exclude-schema cannot go with "
                   "it"));
        }
        if (tables.names.empty() && !tables.tablesFile && !tables.all &&
            tables.patterns.tables.empty() && tables.patterns.schemas.empty()) {
            return Tr(
                "no tables: {0} takes TABLE names, --tables-file FILE, --all, --table "
                "PATTERN or --schema PATTERN",
                {CommandName(options_.command)});
        }
    }
    if (options_.snapshot && options_.jobs > 1) {
        return "--snapshot: " +
               std::string(Tr("SQL Server cannot share one snapshot between connections, so the "
                              "tables of a snapshot are read over one connection: leave out "
                              "--jobs or give --jobs 1"));
    }
    return takeRowFilters();
}

// Walks the arguments as CLI11 reads them, for two things CLI11 gets wrong: an option after the
// command that neither the command nor the program has (CLI11 takes an option of another
// command, or the option's value, for a table name, and then complains about that), and the
// table arguments themselves (CLI11 reads "[a,b]" as a list of two, and "[G3]" as G3). Before
// the command CLI11's own message is the right one.
CommandLine::Scan CommandLine::scan(const std::vector<std::string>& arguments) const {
    Scan result;
    const CLI::App* command = nullptr;
    const auto find = [&](const std::string& name) -> const CLI::Option* {
        const CLI::Option* option =
            command != nullptr ? command->get_option_no_throw(name) : nullptr;
        return option != nullptr ? option : app_.get_option_no_throw(name);
    };
    const auto unknown = [&](const std::string& name) {
        std::string others;
        for (const CLI::App* other : commands_) {
            if (other != command && other->get_option_no_throw(name) != nullptr) {
                others += others.empty() ? "" : ", ";
                others += other->get_name();
            }
        }
        if (others.empty()) {
            return Tr("unknown option {0} for {1}", {OneLine(name), command->get_name()});
        }
        return Tr("unknown option {0} for {1} (an option of {2})",
                  {OneLine(name), command->get_name(), others});
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            result.tableArguments.insert(result.tableArguments.end(),
                                         arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                         arguments.end());
            break;
        }
        if (argument.size() < 2 || argument.front() != '-') {
            if (command != nullptr) {
                result.tableArguments.push_back(argument);
            }
            for (const CommandInfo& info : Commands) {
                if (command == nullptr && argument == info.name) {
                    command = commands_[Index(info.command)];
                }
            }
            continue;
        }
        const bool isLong = argument[1] == '-';
        const std::size_t equals = argument.find('=');
        const std::string name = isLong ? argument.substr(0, equals) : argument.substr(0, 2);
        const CLI::Option* option = find(name);
        if (option == nullptr) {
            if (command == nullptr) {
                continue;
            }
            result.problem = unknown(name);
            return result;
        }
        bool valueAttached = isLong ? equals != std::string::npos : argument.size() > 2;
        if (!isLong && valueAttached && option->get_items_expected_min() == 0) {
            // "-qE": flags one after another, perhaps ending in an option with its value.
            valueAttached = false;
            for (std::size_t k = 2; k < argument.size(); ++k) {
                const std::string flag = std::string("-") + argument[k];
                const CLI::Option* next = find(flag);
                if (next == nullptr) {
                    if (command == nullptr) {
                        break;
                    }
                    result.problem = unknown(flag);
                    return result;
                }
                if (next->get_items_expected_min() > 0) {
                    valueAttached = k + 1 < argument.size();
                    option = next;
                    break;
                }
            }
        }
        if (option->get_items_expected_min() > 0 && !valueAttached) {
            ++i;  // its value
        } else if (option->get_items_expected_max() > 0 && !valueAttached &&
                   i + 1 < arguments.size() && !arguments[i + 1].starts_with('-') &&
                   !IsCommandName(arguments[i + 1])) {
            ++i;  // an optional value, which CLI11 takes when one follows (-N m)
        }
    }
    return result;
}

// No command was recognised: CLI11 would only say that one is required, whereas the user most
// likely mistyped one, or gave an option that no command has.
std::string CommandLine::missingCommand() const {
    std::string names;
    for (const CommandInfo& info : Commands) {
        names += names.empty() ? "" : ", ";
        names += info.name;
    }
    const std::vector<std::string> left = app_.remaining();
    if (left.empty()) {
        return Tr("no command: name one of {0}", {names});
    }
    const std::string& first = left.front();
    if (!first.empty() && first.front() == '-') {
        return Tr("unknown option {0}, and no command: name one of {1}", {OneLine(first), names});
    }
    return Tr("unknown command \"{0}\": name one of {1}", {OneLine(first), names});
}

ParsedCommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    ParsedCommandLine result;
    const Scan scanned = scan(arguments);
    if (scanned.problem) {
        result.outcome = ParsedCommandLine::Outcome::UsageError;
        result.text = *scanned.problem;
        return result;
    }
    tableArguments_ = scanned.tableArguments;
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app_.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.outcome = ParsedCommandLine::Outcome::Help;
        result.text = app_.help();
        return result;
    } catch (const CLI::CallForAllHelp&) {
        result.outcome = ParsedCommandLine::Outcome::Help;
        result.text = app_.help("", CLI::AppFormatMode::All);
        return result;
    } catch (const CLI::CallForVersion& version) {
        result.outcome = ParsedCommandLine::Outcome::Help;
        result.text = std::string(version.what()) + "\n";
        return result;
    } catch (const CLI::ParseError& error) {
        result.outcome = ParsedCommandLine::Outcome::UsageError;
        if (passwordOption_->count() > 0) {
            result.text =
                "-P: " + std::string(Tr("the password is never taken from the command line"));
        } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
                   app_.get_subcommands().empty()) {
            result.text = missingCommand();
        } else {
            result.text = ParseErrorText(error);
        }
        return result;
    }
    if (std::optional<std::string> problem = check()) {
        result.outcome = ParsedCommandLine::Outcome::UsageError;
        result.text = *problem;
        return result;
    }
    result.outcome = ParsedCommandLine::Outcome::Run;
    result.options = options_;
    return result;
}

// One example of each option, for the manual page; the README holds the same.
constexpr const char* Examples =
    "# every table, as an insert script in a file\n"
    "DATASCRIPT_PASSWORD=... datascript-cli -S db1,1433 -U loader -d Shop \\\n"
    "    insert-script --all -o shop.sql\n"
    "# sqlcmd's variables, the password from a file only you may read\n"
    "SQLCMDSERVER=db1 SQLCMDDBNAME=Shop SQLCMDUSER=loader \\\n"
    "    datascript-cli --password-file ~/.config/datascript/loader.pw tables\n"
    "# a name two schemas share, by its schema; every table with its schema\n"
    "datascript-cli -S db1 -E -d Shop insert-script Sales.Item '[dbo].[Order Lines]'\n"
    "datascript-cli -S db1 -E -d Shop tables --qualified\n"
    "# patterns: schema Sales without its log tables, and Customers\n"
    "datascript-cli -S db1 -E -d Shop insert-script -n Sales -T 'Sales.*_log' Customers\n"
    "datascript-cli -S db1 -E -d Shop delete-script --all --exclude-schema audit \\\n"
    "    --table 'Temp?' -o reset.sql\n"
    "# one moment of the database, compressed; 30 s to log in, no statement timeout\n"
    "datascript-cli -S db1 -E -d Shop -l 30 -t 0 insert-script --all --snapshot \\\n"
    "    -o shop.sql.zst\n"
    "datascript-cli -S db1 -E -d Shop insert-script --all --compress gzip:9 > shop.sql.gz\n"
    "# the password in a variable of your choice, another driver; the server's databases\n"
    "LOADER_PW=... datascript-cli -S db1 -U loader --password-env LOADER_PW \\\n"
    "    --driver FreeTDS databases\n"
    "# encrypted, trusting a self-signed certificate\n"
    "datascript-cli -S db1 -U loader -d Shop -N -C tables\n"
    "# one file per table, loaded from its folder with sqlcmd's :r\n"
    "datascript-cli -S db1 -E -d Shop insert-script --all --jobs 4 --batch 1000 --split shop\n"
    "cd shop && sqlcmd -S target -d Shop -E -x -b -i load.sql\n"
    "# the window's Conn.ini and list; the order lists and rows per INSERT\n"
    "datascript-cli --config ~/.config/datascript delete-script \\\n"
    "    --tables-file ~/.config/datascript/TablesList.ini\n"
    "datascript-cli -S db1 -E -d Shop insert-order Orders -o order.txt\n"
    "datascript-cli -S db1 -E -d Shop insert-script --as-ordered --tables-file order.txt \\\n"
    "    --rows-per-insert 1000 --disable-triggers --nocheck --transaction \\\n"
    "    --where \"Orders=OrderDate >= '20240301'\" -q -o march.sql\n"
    "datascript-cli -V\n";

// Text for roff: a leading dot or quote would start a request, a backslash an escape.
std::string RoffText(const std::string& text) {
    std::ostringstream out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out << "\\&";
        }
        if (c == '\\') {
            out << "\\e";
        } else if (c == '-') {
            out << "\\-";
        } else {
            out << c;
        }
        lineStart = c == '\n';
    }
    return out.str();
}

// The help from its usage line on: the description before it is the page's own section.
std::string FromUsageLine(const std::string& help) {
    const std::size_t usage = help.find("Usage: ");
    return usage == std::string::npos ? help : help.substr(usage);
}

}  // namespace

const char* CommandName(Command command) {
    return InfoOf(command).name;
}

bool TakesTables(Command command) {
    return command != Command::Databases && command != Command::Tables;
}

bool WritesScript(Command command) {
    return command == Command::InsertScript || command == Command::DeleteScript;
}

std::optional<std::string> ProcessEnvironment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& environment) {
    CommandLine commandLine(environment);
    return commandLine.parse(arguments);
}

const char* ProgramVersion() {
    return DS_VERSION;
}

// The names of the options of `app` that are shown (hidden ones, such as -P, are left out), and
// those of them that take a value, by the value's name.
struct CompletionNames {
    std::vector<std::string> all;
    std::vector<std::pair<std::string, std::string>> values;  // name, value's type name
};

CompletionNames OptionNames(const CLI::App& app) {
    CompletionNames names;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || option->get_group().empty()) {
            continue;
        }
        std::vector<std::string> spelled;
        for (const std::string& s : option->get_snames()) {
            spelled.push_back("-" + s);
        }
        for (const std::string& l : option->get_lnames()) {
            spelled.push_back("--" + l);
        }
        for (const std::string& name : spelled) {
            names.all.push_back(name);
            if (option->get_type_size() != 0 && option->get_items_expected_min() > 0) {
                names.values.emplace_back(name, option->get_type_name());
            }
        }
    }
    return names;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += text.empty() ? "" : " ";
        text += word;
    }
    return text;
}

std::string CommandLine::bashCompletion() const {
    const CompletionNames global = OptionNames(app_);
    std::vector<std::string> commandNames;
    for (const CommandInfo& info : Commands) {
        commandNames.push_back(info.name);
    }
    std::ostringstream out;
    out << "# bash completion of datascript-cli, made from its option definitions.\n"
        << "_datascript_cli() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        << "    local commands=\"" << Joined(commandNames) << "\"\n"
        << "    local command='' i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case \" $commands \" in *\" ${COMP_WORDS[i]} \"*)\n"
        << "            command=${COMP_WORDS[i]}\n"
        << "            break ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    case $prev in\n";
    // Options that take a value: files and folders are completed as such, methods and modes
    // from their words, anything else (names, numbers, patterns) is left to the user.
    std::vector<std::pair<std::string, std::string>> values = global.values;
    for (const CLI::App* command : commands_) {
        const CompletionNames own = OptionNames(*command);
        values.insert(values.end(), own.values.begin(), own.values.end());
    }
    std::vector<std::string> files, folders, methods, others;
    for (const auto& [name, type] : values) {
        std::vector<std::string>& into = type == "FILE"     ? files
                                         : type == "DIR"    ? folders
                                         : type == "METHOD" ? methods
                                                            : others;
        if (std::find(into.begin(), into.end(), name) == into.end()) {
            into.push_back(name);
        }
    }
    const auto alternatives = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) {
            text += text.empty() ? "" : "|";
            text += name;
        }
        return text;
    };
    out << "    " << alternatives(files) << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        << "    " << alternatives(folders) << ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
        << "    " << alternatives(methods)
        << ") COMPREPLY=($(compgen -W \"gzip zstd\" -- \"$cur\")); return ;;\n"
        << "    " << alternatives(others) << ") return ;;\n"
        << "    esac\n"
        << "    local options=\"" << Joined(global.all) << "\"\n"
        << "    case $command in\n"
        << "    '') COMPREPLY=($(compgen -W \"$options $commands\" -- \"$cur\")); return ;;\n";
    for (const CommandInfo& info : Commands) {
        out << "    " << info.name << ") options=\"$options "
            << Joined(OptionNames(*commands_[Index(info.command)]).all) << "\" ;;\n";
    }
    out << "    esac\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        << "    fi\n"
        << "}\n"
        << "complete -F _datascript_cli datascript-cli\n";
    return out.str();
}

std::string BashCompletion() {
    const CommandLine commandLine;
    return commandLine.bashCompletion();
}

std::string ManualPage() {
    CommandLine commandLine;
    std::ostringstream page;
    page << ".TH DATASCRIPT-CLI 1 \"\" \"datascript\" \"User Commands\"\n"
         << ".SH NAME\n"
         << "datascript-cli \\- SQL Server insert and delete scripts in foreign-key order\n"
         << ".SH SYNOPSIS\n"
         << ".B " << RoffText(Synopsis) << "\n"
         << ".SH DESCRIPTION\n"
         << RoffText(Description) << "\n"
         << ".SH OPTIONS\n"
         << ".nf\n"
         << RoffText(FromUsageLine(commandLine.help())) << ".fi\n"
         << ".SH COMMANDS\n";
    for (const CommandInfo& info : Commands) {
        page << ".SS " << info.name << "\n.nf\n"
             << RoffText(commandLine.help(info.command)) << ".fi\n";
    }
    page << ".SH ENVIRONMENT\n.nf\n"
         << RoffText(
                "DATASCRIPT_PASSWORD, SQLCMDPASSWORD  the password of -U, in this order, after\n"
                "                                     --password-env and --password-file\n"
                "SQLCMDSERVER, SQLCMDDBNAME,          -S, -d and -U where neither they nor\n"
                "SQLCMDUSER                           --config are given\n"
                "LC_ALL, LC_MESSAGES, LANG, LANGUAGE  a zh_* locale: the messages in Chinese\n")
         << ".fi\n"
         << ".SH CONSISTENCY\n"
         << RoffText(
                "Without --snapshot each table is read at its own moment, so a row written "
                "between two tables' reads can reference a parent row the script does not "
                "hold; --jobs reads several tables at once, each on its own connection. "
                "insert-script --snapshot reads every table in one transaction at SNAPSHOT "
                "isolation on one connection: the script is one moment of the database. The "
                "database must allow it (ALTER DATABASE ... SET ALLOW_SNAPSHOT_ISOLATION ON).\n")
         << ".SH EXAMPLES\n.nf\n"
         << RoffText(Examples) << ".fi\n"
         << ".SH SEE ALSO\n"
         << ".BR datascript (1),\n"
         << ".BR sqlcmd (1)\n";
    return page.str();
}

}  // namespace ds::cli
