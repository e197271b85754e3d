#include "CliOptions.h"

#include <CLI/CLI.hpp>

#include <array>
#include <memory>
#include <sstream>

#include "AsciiText.h"
#include "CliErrors.h"
#include "ConnectionKeywords.h"
#include "TableArgument.h"
#include "Utf8Path.h"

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
     "the server's databases, one a line (the settings dialog's list)"},
    {Command::Tables, "tables", "the user tables, one a line (the window's table list)"},
    {Command::InsertOrder, "insert-order",
     "the insert-order list of the TABLEs, dash lines included"},
    {Command::DeleteOrder, "delete-order", "the delete-order list of the TABLEs"},
    {Command::InsertScript, "insert-script",
     "the insert script of the insert-order list of the TABLEs"},
    {Command::DeleteScript, "delete-script",
     "the delete script of the delete-order list of the TABLEs"},
}};

// Connections of one insert-script run at most.
constexpr std::size_t MaxJobs = 64;

constexpr const char* Description =
    "Writes the lists and the INSERT and DELETE scripts of the datascript window without a\n"
    "window: the server's databases, the user tables, the insert-order and delete-order lists\n"
    "of chosen tables (parents first, children first), and the scripts of those lists, byte for\n"
    "byte as the window writes them.";

constexpr const char* Footer =
    "Password: the password of -U comes from the environment variable DATASCRIPT_PASSWORD, or\n"
    "from the variable named by --password-env, else it is asked on the terminal without echo;\n"
    "it is never taken from the command line.\n"
    "\n"
    "Output: lists and scripts are lines ended by CR LF, as the window writes them. Progress\n"
    "goes to standard error: a bar on a terminal, else one line per table when it ends.\n"
    "Ctrl-C (SIGINT), SIGTERM or SIGHUP cancels the running statement, and so does a closed\n"
    "pipe on standard output or error; a file named by -o is left as it was. A second Ctrl-C\n"
    "ends the program at once.\n"
    "\n"
    "Exit status: 0 success; 1 failure, with one line on standard error saying why; 2 usage\n"
    "error; 129 ended by SIGHUP; 130 interrupted by SIGINT; 141 ended by a closed pipe\n"
    "(quietly); 143 ended by SIGTERM.\n"
    "\n"
    "Run 'datascript-cli COMMAND --help' for the options of one command.";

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
            return "\"" + value + "\" is not a whole number from " + std::to_string(least) +
                   " to " + std::to_string(most);
        },
        "");
}

// The usage line names the parts of the command line as the synopsis does.
class UsageFormatter final : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        if (app->get_parent() == nullptr) {
            return std::string("Usage: ") + Synopsis + "\n";
        }
        std::string usage = std::string("Usage: ") + ProgramName + " [CONNECTION] " +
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

    static std::string WrappedText(const std::string& text, std::size_t width) {
        std::string out;
        std::size_t lineLength = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(' ', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::size_t wordLength = end - start;
            if (lineLength > 0 && lineLength + 1 + wordLength > width) {
                out += '\n';
                lineLength = 0;
            } else if (lineLength > 0) {
                out += ' ';
                ++lineLength;
            }
            out.append(text, start, wordLength);
            lineLength += wordLength;
            start = end + 1;
        }
        return out;
    }
};

// The command line's definitions, bound to the values they fill.
class CommandLine {
public:
    CommandLine() { define(); }

    ParsedCommandLine parse(const std::vector<std::string>& arguments);
    std::string help() { return app_.help(); }
    std::string help(Command command) { return commands_[Index(command)]->help(); }

private:
    static std::size_t Index(Command command) { return static_cast<std::size_t>(command); }

    void define();
    void defineTables(CLI::App& command, bool script);
    void defineScriptShape(CLI::App& command, bool insert);
    std::optional<std::string> takeRowFilters();
    std::optional<std::string> takeTableNames();
    std::optional<std::string> checkConnection() const;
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

    std::string server_, database_, user_, driver_, passwordVariable_, config_, output_;
    std::string password_;  // only to refuse it
    CLI::Option* serverOption_ = nullptr;
    CLI::Option* databaseOption_ = nullptr;
    CLI::Option* userOption_ = nullptr;
    CLI::Option* driverOption_ = nullptr;
    CLI::Option* passwordVariableOption_ = nullptr;
    CLI::Option* configOption_ = nullptr;
    CLI::Option* outputOption_ = nullptr;
    CLI::Option* passwordOption_ = nullptr;
    std::string tablesFile_;
    std::vector<std::string> rowFilters_;      // TABLE=CONDITION, as given
    std::vector<std::string> tableArguments_;  // as given, read by ReadTableName
};

void CommandLine::define() {
    auto formatter = std::make_shared<UsageFormatter>();
    formatter->label("Positionals", "TABLE NAMES");
    formatter->column_width(26);
    app_.formatter(formatter);
    app_.footer(Footer);
    app_.require_subcommand(1);
    app_.fallthrough();

    const std::string connection = "CONNECTION (as sqlcmd names them)";
    serverOption_ = app_.add_option("-S,--server", server_, "host, host,port or host\\instance")
                        ->type_name("NAME")
                        ->group(connection);
    databaseOption_ = app_.add_option("-d,--database", database_, "the database")
                          ->type_name("NAME")
                          ->group(connection);
    userOption_ = app_.add_option("-U,--user", user_,
                                  "SQL Server login (for its password see Password below)")
                      ->type_name("NAME")
                      ->group(connection);
    CLI::Option* integrated =
        app_.add_flag("-E,--integrated", options_.connection.integrated, "integrated security")
            ->group(connection);
    integrated->excludes(userOption_);
    passwordVariableOption_ = app_.add_option("--password-env", passwordVariable_,
                                              "the environment variable that holds the password")
                                  ->type_name("VAR")
                                  ->group(connection);
    driverOption_ =
        app_.add_option("--driver", driver_, "an ODBC driver name, else the tool's usual choice")
            ->type_name("NAME")
            ->group(connection);
    app_.add_flag("-C,--trust-server-certificate", options_.connection.trustServerCertificate,
                  "trust the server's certificate without checking it, as sqlcmd -C does (for a "
                  "server with a self-signed certificate; only where you trust the network)")
        ->group(connection);
    configOption_ = app_.add_option("--config", config_,
                                    "the connection of DIR/Conn.ini, the window's file (its "
                                    "password unprotected with your key); flags given win")
                        ->type_name("DIR")
                        ->group(connection);
    // Taken only to refuse it with a hint, without ever echoing the value.
    passwordOption_ = app_.add_option("-P,--password", password_)->group("");

    const std::string output = "OUTPUT";
    outputOption_ = app_.add_option("-o,--output", output_,
                                    "write FILE atomically, as the window does; without -o, or "
                                    "with -o -, standard output")
                        ->type_name("FILE")
                        ->group(output);
    app_.add_flag("-q,--quiet", options_.output.quiet, "no progress")->group(output);

    for (const CommandInfo& info : Commands) {
        CLI::App* command = app_.add_subcommand(info.name, info.description);
        command->fallthrough();
        command->group("COMMAND");
        command->footer(
            "The CONNECTION and OUTPUT options of 'datascript-cli --help' apply as well.");
        if (TakesTables(info.command)) {
            defineTables(*command, WritesScript(info.command));
        }
        if (WritesScript(info.command)) {
            defineScriptShape(*command, info.command == Command::InsertScript);
        }
        commands_[Index(info.command)] = command;
    }
}

void CommandLine::defineTables(CLI::App& command, bool script) {
    const std::string tables = "TABLES";
    CLI::Option* names =
        command
            .add_option("TABLE", options_.tables.names,
                        "names as the window lists them, or in brackets as SQL writes them "
                        "([Order Lines]); after --, names may begin with -")
            ->type_name("")
            ->group(tables);
    CLI::Option* file = command
                            .add_option("--tables-file", tablesFile_,
                                        "names one a line, in the window's list-file format "
                                        "(blank lines skipped; - reads standard input)")
                            ->type_name("FILE")
                            ->group(tables);
    CLI::Option* all =
        command.add_flag("--all", options_.tables.all, "every table of the table list")
            ->group(tables);
    all->excludes(names)->excludes(file);
    file->excludes(names);
    if (script) {
        command
            .add_flag("--as-ordered", options_.tables.asOrdered,
                      "take the names as an order list as given (dash lines allowed), without "
                      "walking the keys")
            ->group(tables);
    }
}

// The options of big loads; each is off by default, so the default script is the window's.
void CommandLine::defineScriptShape(CLI::App& command, bool insert) {
    const std::string shape = "SCRIPT (each off by default: then the window's script)";
    ds::ScriptOptions& script = options_.script;
    if (insert) {
        command
            .add_option("--rows-per-insert", script.rowsPerInsert,
                        "up to N rows in one INSERT, as VALUES (...),(...) with the same column "
                        "list, literals and identity lines (1 to 1000, SQL Server's limit); a "
                        "table with a sql_variant column keeps one row per INSERT")
            ->type_name("N")
            ->check(WholeNumber(1, ds::MaxRowsPerInsert))
            ->group(shape);
    }
    command
        .add_option("--batch", script.batchSize,
                    insert ? "a line GO after every N INSERT statements and after each table's "
                             "block (after its dash line), and after the constraint lines; a "
                             "table's IDENTITY_INSERT OFF and ENABLE TRIGGER lines are a batch of "
                             "their own, so that they run when a batch before them fails"
                           : "a line GO after every N delete lines and after the last one, and "
                             "after the constraint lines; ENABLE TRIGGER lines are a batch of "
                             "their own")
        ->type_name("N")
        ->check(WholeNumber(1, MaxBatchSize))
        ->group(shape);
    command
        .add_flag("--disable-triggers", script.disableTriggers,
                  insert ? "DISABLE TRIGGER ALL ON [t] before each table's statements and ENABLE "
                           "TRIGGER ALL ON [t] after them, so that triggers do not change the "
                           "data while it loads"
                         : "DISABLE TRIGGER ALL ON [t] before each delete line and ENABLE "
                           "TRIGGER ALL ON [t] after it")
        ->group(shape);
    command
        .add_flag("--transaction", script.transaction,
                  "the whole script in one transaction under SET XACT_ABORT ON, so that a "
                  "failure anywhere rolls everything back (DISABLE TRIGGER and NOCHECK included); "
                  "and "
                  "with --batch every batch after a failed one changes nothing (SET NOEXEC ON), "
                  "whether the client stops or goes on; the last batches turn NOEXEC and "
                  "IDENTITY_INSERT off again")
        ->group(shape);
    command
        .add_flag("--nocheck", script.noCheck,
                  "ALTER TABLE [t] NOCHECK CONSTRAINT ALL for every table of the script before "
                  "the first statement and ALTER TABLE [t] WITH CHECK CHECK CONSTRAINT ALL for "
                  "each after the last, so that foreign-key cycles and self-references load "
                  "and delete; the final check verifies all the data and fails if it does not "
                  "hold")
        ->group(shape);
    if (insert) {
        command
            .add_option("--jobs", options_.jobs,
                        "read up to N tables at once, each over a connection of its own (1 to "
                        "64; default 1); the script is byte for byte the one of --jobs 1, and a "
                        "table finished ahead of its turn waits in a temporary file beside the "
                        "output (under $TMPDIR for standard output)")
            ->type_name("N")
            ->check(WholeNumber(1, MaxJobs))
            ->group("READING");
        command
            .add_option("--where", rowFilters_,
                        "only the rows of TABLE for which CONDITION holds, read as select * "
                        "from [TABLE] where CONDITION (once per table; TABLE must be in the "
                        "script, named as table arguments are, and ends at the first = after "
                        "it). CONDITION is your own SQL, sent to "
                        "the server as given and run with your login's rights. Rows of other "
                        "tables that reference rows left out are not followed: they are still "
                        "written, and their foreign keys fail on loading unless --nocheck, whose "
                        "final check then fails")
            ->type_name("TABLE=CONDITION")
            ->allow_extra_args(false)
            ->group(shape);
    }
}

// --where TABLE=CONDITION: TABLE read as table arguments are, up to the "=" after it; the list
// of the script checks the rest.
std::optional<std::string> CommandLine::takeRowFilters() {
    options_.script.rowFilters.clear();
    for (const std::string& given : rowFilters_) {
        const TableNameRead table = ReadTableName(given, '=');
        if (!table.problem.empty()) {
            return "--where: " + OneLine(table.problem);
        }
        if (table.end >= given.size() || table.name.empty() || table.end + 1 == given.size()) {
            return "--where: TABLE=CONDITION expected, not \"" + OneLine(given) + "\"";
        }
        options_.script.rowFilters.push_back({table.name, given.substr(table.end + 1)});
    }
    return std::nullopt;
}

// The table arguments as names: bracketed ones unquoted. Taken from the arguments as given,
// since CLI11 reads brackets its own way.
std::optional<std::string> CommandLine::takeTableNames() {
    options_.tables.names.clear();
    for (const std::string& argument : tableArguments_) {
        TableNameRead table = ReadTableName(argument);
        if (!table.problem.empty()) {
            return OneLine(table.problem);
        }
        options_.tables.names.push_back(std::move(table.name));
    }
    return std::nullopt;
}

// The connection values that would only fail later, or reach the driver, named now.
std::optional<std::string> CommandLine::checkConnection() const {
    const ConnectionOptions& c = options_.connection;
    if (c.server) {
        if (TrimBlanks(*c.server).empty() || ServerHost(*c.server).empty()) {
            return std::string("-S: the server name is empty");
        }
        if (const std::optional<std::string> problem = ServerNameProblem(*c.server)) {
            return "-S: " + *problem;
        }
    }
    if (c.user && TrimBlanks(*c.user).empty()) {
        return std::string("-U: the login name is empty");
    }
    if (c.integrated && c.passwordVariable) {
        return std::string("--password-env: integrated security (-E) takes no password");
    }
    if (c.driver) {
        if (const std::optional<std::string> problem = DriverNameProblem(*c.driver)) {
            return "--driver: " + *problem;
        }
    }
    return std::nullopt;
}

std::optional<std::string> CommandLine::check() {
    if (passwordOption_->count() > 0) {
        return "-P: the password is never taken from the command line; set DATASCRIPT_PASSWORD "
               "or name a variable with --password-env";
    }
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
    if (!c.server && !c.configFolder) {
        return "no server: name one with -S NAME, or a Conn.ini folder with --config DIR";
    }
    if (std::optional<std::string> problem = checkConnection()) {
        return problem;
    }
    if (outputOption_->count() > 0 && output_ != "-") {
        options_.output.file = PathFromUtf8(output_);
    }
    if (output_.empty() && outputOption_->count() > 0) {
        return "-o: the file name is empty";
    }

    for (const CommandInfo& info : Commands) {
        if (commands_[Index(info.command)]->parsed()) {
            options_.command = info.command;
        }
    }
    if (TakesTables(options_.command)) {
        if (commands_[Index(options_.command)]->get_option("--tables-file")->count() > 0) {
            options_.tables.tablesFile = PathFromUtf8(tablesFile_);
        }
        if (std::optional<std::string> problem = takeTableNames()) {
            return problem;
        }
        if (options_.tables.names.empty() && !options_.tables.tablesFile && !options_.tables.all) {
            return std::string("no tables: ") + CommandName(options_.command) +
                   " takes TABLE names, --tables-file FILE or --all";
        }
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
                others += others.empty() ? " (an option of " : ", ";
                others += other->get_name();
            }
        }
        return "unknown option " + OneLine(name) + " for " + command->get_name() + others +
               (others.empty() ? "" : ")");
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
        return "no command: name one of " + names;
    }
    const std::string& first = left.front();
    if (!first.empty() && first.front() == '-') {
        return "unknown option " + OneLine(first) + ", and no command: name one of " + names;
    }
    return "unknown command \"" + OneLine(first) + "\": name one of " + names;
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
    } catch (const CLI::ParseError& error) {
        result.outcome = ParsedCommandLine::Outcome::UsageError;
        if (passwordOption_->count() > 0) {
            result.text = "-P: the password is never taken from the command line";
        } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
                   app_.get_subcommands().empty()) {
            result.text = missingCommand();
        } else {
            result.text = OneLine(error.what());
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

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    return commandLine.parse(arguments);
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
    page << ".SH EXAMPLES\n.nf\n"
         << RoffText(
                "DATASCRIPT_PASSWORD=... datascript-cli -S db1 -U loader -d Shop \\\n"
                "    insert-script --all -o shop.sql\n"
                "datascript-cli -S db1 -E -d Shop insert-script Orders Customers | gzip > "
                "seed.sql.gz\n"
                "datascript-cli --config ~/datascript delete-script --tables-file "
                "TablesList.ini\n")
         << ".fi\n"
         << ".SH SEE ALSO\n"
         << ".BR datascript (1)\n";
    return page.str();
}

}  // namespace ds::cli
