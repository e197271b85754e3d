// Reading datascript-cli's command line: what each form asks for, the usage errors, the help,
// and the manual page kept in the source tree.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CliOptions.h"

namespace ds::cli {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// An option's name as the manual page writes it: every "-" escaped.
std::string RoffName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // Both branches are made std::string because "?:" needs one common type. "--as-ordered"
        // comes out as "\-\-as\-ordered".
        out += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return out;
}

// The names as read: "schema.name" where a schema was named.
std::vector<std::string> Spelled(const std::vector<TableName>& names) {
    std::vector<std::string> spelled;
    for (const TableName& name : names) {
        // Brackets do not show in this spelling: "[dbo].[Item]" and "dbo.Item" both give
        // "dbo.Item". A test that cares whether a part was in brackets has to look at the
        // TableName itself.
        spelled.push_back(name.schema ? *name.schema + "." + name.name : name.name);
    }
    return spelled;
}

// A command line read without any environment variable.
ParsedCommandLine Parse(const std::vector<std::string>& arguments) {
    // Answering "not set" for each name keeps variables such as SQLCMDSERVER on the machine
    // running the tests from filling in a server or login that a case leaves out on purpose.
    return ParseCommandLine(arguments, [](const std::string&) { return std::nullopt; });
}

// Connection options stand on both sides of the command, and the two tables are separated by an
// option with a value. "loader" must therefore be taken as the value of -U, not as a third table.
TEST(CommandLine, ReadsConnectionCommandTablesAndOutputInAnyOrder) {
    const ParsedCommandLine parsed = Parse(
        {"-S", "db1,1433", "insert-script", "-d", "Shop", "Orders", "-U", "loader", "Order Lines",
         "--as-ordered", "-o", "out.sql", "-q", "--driver", "FreeTDS", "--password-env", "PW"});
    // An assertion rather than an expectation: after a usage error the options hold nothing worth
    // comparing, and the message printed here says why the line was refused.
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.text;
    const CliOptions& o = parsed.options;
    EXPECT_EQ(o.command, Command::InsertScript);
    EXPECT_EQ(o.connection.server, "db1,1433");
    EXPECT_EQ(o.connection.database, "Shop");
    EXPECT_EQ(o.connection.user, "loader");
    EXPECT_FALSE(o.connection.integrated);
    EXPECT_EQ(o.connection.driver, "FreeTDS");
    // Only the variable's name is kept. The lookup passed in by Parse reports PW as not set and
    // the line is still accepted, so a missing password variable is not an error at this stage.
    EXPECT_EQ(o.connection.passwordVariable, "PW");
    EXPECT_EQ(Spelled(o.tables.names), (std::vector<std::string>{"Orders", "Order Lines"}));
    EXPECT_TRUE(o.tables.asOrdered);
    EXPECT_EQ(o.output.file, std::filesystem::path("out.sql"));
    EXPECT_TRUE(o.output.quiet);
}

// In the rows, {} in the tablesFile column means no file and {} in the names column means no
// names. The --config row names no server and is still accepted. After "--" words that begin with
// a dash are table names, so "-odd" and "---" arrive unchanged.
TEST(CommandLine, EachCommandWithItsTableSources) {
    const struct {
        std::vector<std::string> arguments;
        Command command;
        bool all;
        std::optional<std::filesystem::path> tablesFile;
        std::vector<std::string> names;
    } cases[] = {
        {{"--config", "/etc/ds", "databases"}, Command::Databases, false, {}, {}},
        {{"-S", "h", "-E", "tables", "-o", "-"}, Command::Tables, false, {}, {}},
        {{"-S", "h", "-E", "insert-order", "--all"}, Command::InsertOrder, true, {}, {}},
        {{"-S", "h", "-E", "delete-order", "--tables-file", "T.ini"},
         Command::DeleteOrder,
         false,
         std::filesystem::path("T.ini"),
         {}},
        {{"-S", "h", "-E", "delete-script", "--", "-odd", "---"},
         Command::DeleteScript,
         false,
         {},
         {"-odd", "---"}},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        // The last argument labels the failing row, since the struct has no name column.
        ASSERT_EQ(parsed.outcome, Outcome::Run) << c.arguments.back() << ": " << parsed.text;
        EXPECT_EQ(parsed.options.command, c.command);
        EXPECT_EQ(parsed.options.tables.all, c.all);
        EXPECT_EQ(parsed.options.tables.tablesFile, c.tablesFile);
        EXPECT_EQ(Spelled(parsed.options.tables.names), c.names);
        // This runs for each row: the others give no -o at all, and the "tables" row gives "-o -",
        // which must end up the same way and not as a file named "-".
        EXPECT_FALSE(parsed.options.output.file) << "-o - is standard output";
    }
}

// Covers the options both scripts share, those insert-script has to itself, and the values that
// stand when nothing is given.
TEST(CommandLine, ScriptOptionsOfTheTwoScripts) {
    const ParsedCommandLine insert =
        Parse({"-S", "h", "-E", "insert-script", "Orders", "--rows-per-insert", "1000", "--batch",
               "500", "--where", "Orders=Placed >= '20240301' and Note = 'a=b'", "Lines",
               "--disable-triggers", "--nocheck", "--where", "Lines=1=1", "--transaction"});
    ASSERT_EQ(insert.outcome, Outcome::Run) << insert.text;
    const ds::ScriptOptions& o = insert.options.script;
    const std::vector<GivenRowFilter>& filters = insert.options.rowFilters;
    EXPECT_TRUE(o.transaction);
    // 1000 is the largest count accepted; the usage errors below show 1001 being refused.
    EXPECT_EQ(o.rowsPerInsert, 1000u);
    EXPECT_EQ(o.batchSize, 500u);
    EXPECT_TRUE(o.disableTriggers);
    EXPECT_TRUE(o.noCheck);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].table.name, "Orders");
    // The filter is split at the first "=" after the table name and nowhere else, so the ">=" and
    // the quoted 'a=b' stay in the condition. In the same way "Lines=1=1" gives table Lines and
    // condition "1=1".
    EXPECT_EQ(filters[0].condition, "Placed >= '20240301' and Note = 'a=b'");
    EXPECT_EQ(filters[1].table.name, "Lines");
    EXPECT_EQ(filters[1].condition, "1=1");
    // "Lines" stands after a --where and its value and is still a table argument. The tables named
    // inside the filters are not added to this list.
    EXPECT_EQ(Spelled(insert.options.tables.names), (std::vector<std::string>{"Orders", "Lines"}));
    // One job is the default, as --jobs is not on the first command line.
    EXPECT_EQ(insert.options.jobs, 1u);
    EXPECT_EQ(Parse({"-S", "h", "-E", "insert-script", "--all", "--jobs", "8"}).options.jobs, 8u);

    const ParsedCommandLine plain = Parse({"-S", "h", "-E", "insert-script", "--all"});
    ASSERT_EQ(plain.outcome, Outcome::Run) << plain.text;
    EXPECT_EQ(plain.options.script.rowsPerInsert, 1u);
    // 0 stands for "no --batch given". It cannot come from the command line, because "--batch 0"
    // is a usage error.
    EXPECT_EQ(plain.options.script.batchSize, 0u);
    EXPECT_FALSE(plain.options.script.disableTriggers || plain.options.script.noCheck ||
                 plain.options.script.transaction);
    EXPECT_TRUE(plain.options.rowFilters.empty());

    // delete-script shares --batch, --nocheck, --disable-triggers and --transaction with
    // insert-script. It refuses --rows-per-insert, --where, --jobs and --snapshot, as the usage
    // error tests show.
    const ParsedCommandLine remove =
        Parse({"-S", "h", "-E", "delete-script", "--all", "--batch", "1", "--nocheck",
               "--disable-triggers", "--transaction"});
    ASSERT_EQ(remove.outcome, Outcome::Run) << remove.text;
    // 1 is the smallest batch accepted, next to the refused 0.
    EXPECT_EQ(remove.options.script.batchSize, 1u);
    EXPECT_TRUE(remove.options.script.noCheck && remove.options.script.disableTriggers &&
                remove.options.script.transaction);
}

// Tables are named in table arguments and in --where alike: as the window lists them, or in
// brackets as SQL writes them, "]]" standing for "]" and blanks around the brackets ignored.
TEST(CommandLine, TableNamesAsArgumentsAndInRowFiltersAlike) {
    const ParsedCommandLine parsed =
        Parse({"-S", "h", "-E", "insert-script", "[G3]", "Orders ", "[Order Lines]", " [a]]b] ",
               "[x=y]", "--where", "[G3]=Id = 1", "--where", "Orders =Placed > 1", "--where",
               " [Order Lines] = Qty <> 0", "--where", "[x=y]=a = 'b=c'"});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.text;
    // Without brackets the name is taken as it stands, so "Orders " keeps its trailing blank. With
    // brackets the blanks outside are dropped and "]]" is halved: " [a]]b] " gives "a]b".
    EXPECT_EQ(Spelled(parsed.options.tables.names),
              (std::vector<std::string>{"G3", "Orders ", "Order Lines", "a]b", "x=y"}));
    const std::vector<GivenRowFilter>& filters = parsed.options.rowFilters;
    // The loop below uses the filter index on the expected array as well, so any other count has
    // to stop the test here before it reads past the array's end.
    ASSERT_EQ(filters.size(), 4u);
    // The "=" that separates table and condition is looked for after the closing bracket: "[x=y]=a
    // = 'b=c'" gives table "x=y" and condition "a = 'b=c'". Blanks before the separator belong to
    // an unbracketed name, hence "Orders ". Blanks after it belong to the condition, hence " Qty
    // <> 0".
    const std::pair<std::string, std::string> expected[] = {{"G3", "Id = 1"},
                                                            {"Orders ", "Placed > 1"},
                                                            {"Order Lines", " Qty <> 0"},
                                                            {"x=y", "a = 'b=c'"}};
    for (std::size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(filters[i].table.name, expected[i].first);
        EXPECT_EQ(filters[i].condition, expected[i].second);
    }
    // Dash lines of an order list and names that only look like options stay as they are.
    const ParsedCommandLine ordered =
        Parse({"-S", "h", "-E", "insert-script", "--as-ordered", "--", "-odd",
               "---------------------------------------------", "x]"});
    ASSERT_EQ(ordered.outcome, Outcome::Run) << ordered.text;
    // "x]" is an ordinary name because brackets count only when the name opens with one. The line
    // of dashes is passed on as an entry of the list and is neither dropped nor refused here.
    EXPECT_EQ(
        Spelled(ordered.options.tables.names),
        (std::vector<std::string>{"-odd", "---------------------------------------------", "x]"}));
}

// Each row gives a command line and a piece of the message it must produce. Limits are tested from
// just outside: 0 and 1001 rows per insert, 0 and 65 jobs, ports 0 and 65536. The three malformed
// --where values lack the "=", the table and the condition in turn. An unknown option is reported
// ahead of the missing command, so "--versions" is named in the message.
TEST(CommandLine, UsageErrorsSayWhatIsWrongOnOneLine) {
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"-S", "h", "-E"}, "no command: name one of databases, tables, insert-order"},
        {{"-S", "h", "-E", "inserts-cript", "A"}, "unknown command \"inserts-cript\": name one of"},
        {{"--versions"}, "unknown option --versions, and no command"},
        {{"-S", "h", "-E", "--all"}, "unknown option --all, and no command"},
        {{"-S", "h", "-E", "tables", "--tables-file", "x"}, "--tables-file"},
        {{"-S", "h", "-E", "tables", "--as-ordered"}, "--as-ordered"},
        {{"-S", "h", "-E", "insert-order", "--as-ordered", "A"}, "--as-ordered"},
        {{"-E", "tables"}, "no server"},
        {{"-S", "h", "-E", "insert-script"}, "no tables"},
        {{"-S", "h", "-E", "-U", "sa", "tables"}, "--integrated"},
        {{"-S", "h", "-E", "delete-order", "--all", "--tables-file", "f"}, "--all"},
        {{"-S", "h", "-E", "-o", "", "tables"}, "-o"},
        {{"-S", "h", "-P", "hunter2", "tables"}, "never taken from the command line"},
        {{"-S", "h", "tables", "--password=hunter2"}, "never taken from the command line"},
        {{"-S", "h", "-E", "insert-script", "A", "--rows-per-insert", "0"}, "--rows-per-insert"},
        {{"-S", "h", "-E", "insert-script", "A", "--rows-per-insert", "1001"}, "--rows-per-insert"},
        {{"-S", "h", "-E", "insert-script", "A", "--batch", "0"}, "--batch"},
        {{"-S", "h", "-E", "insert-script", "A", "--where", "A"}, "--where"},
        {{"-S", "h", "-E", "insert-script", "A", "--where", "=Id = 1"}, "--where"},
        {{"-S", "h", "-E", "insert-script", "A", "--where", "A="}, "--where"},
        {{"-S", "h", "-E", "delete-script", "A", "--where", "A=Id = 1"}, "--where"},
        {{"-S", "h", "-E", "delete-script", "A", "--rows-per-insert", "2"}, "--rows-per-insert"},
        {{"-S", "h", "-E", "insert-order", "A", "--nocheck"}, "--nocheck"},
        {{"-S", "h", "-E", "insert-order", "A", "--transaction"}, "--transaction"},
        {{"-S", "h", "-E", "insert-script", "A", "--jobs", "0"}, "--jobs"},
        {{"-S", "h", "-E", "insert-script", "A", "--jobs", "65"}, "--jobs"},
        {{"-S", "h", "-E", "delete-script", "A", "--jobs", "2"}, "--jobs"},
        // A count that is no number says so, with the counts allowed.
        {{"-S", "h", "-E", "insert-script", "A", "--rows-per-insert", "abc"},
         "--rows-per-insert: \"abc\" is not a whole number from 1 to 1000"},
        {{"-S", "h", "-E", "insert-script", "A", "--batch", "y"},
         "--batch: \"y\" is not a whole number from 1 to"},
        {{"-S", "h", "-E", "insert-script", "A", "--jobs", "4x"},
         "--jobs: \"4x\" is not a whole number from 1 to 64"},
        // An option of another command is named as such, whatever else the line holds.
        {{"-S", "h", "-E", "delete-order", "--all", "--where", "A=1"},
         "unknown option --where for delete-order (an option of insert-script)"},
        {{"-S", "h", "-E", "delete-order", "--all", "--jobs=2"},
         "unknown option --jobs for delete-order (an option of insert-script)"},
        {{"-S", "h", "-E", "tables", "--all", "-q"}, "unknown option --all for tables"},
        {{"-S", "h", "-E", "delete-script", "A", "--bogus", "B"},
         "unknown option --bogus for delete-script"},
        // The server, its port, the login and the driver, each with its own message.
        {{"-S", "db1:1433", "-E", "tables"},
         "-S: write the port after a comma, as SQL Server names it: db1,1433"},
        {{"-S", "tcp:db1:1433", "-E", "tables"}, "-S: write the port after a comma"},
        {{"-S", "db1,0", "-E", "tables"}, "-S: the port is not a number from 1 to 65535"},
        {{"-S", "db1,65536", "-E", "tables"}, "-S: the port is not a number from 1 to 65535"},
        {{"-S", "db1,14x", "-E", "tables"}, "-S: the port is not a number from 1 to 65535"},
        {{"-S", "db1,", "-E", "tables"}, "-S: the port is not a number from 1 to 65535"},
        {{"-S", "", "-E", "tables"}, "-S: the server name is empty"},
        {{"-S", ",1433", "-E", "tables"}, "-S: the server name is empty"},
        {{"-S", "h", "-U", "", "tables"}, "-U: the login name is empty"},
        {{"-S", "h", "-E", "--password-env", "PW", "tables"},
         "--password-env: integrated security (-E) takes no password"},
        {{"-S", "h", "-E", "--driver", "", "tables"}, "--driver: the driver name is empty"},
        {{"-S", "h", "-E", "--driver", "/usr/lib/libtdsodbc.so", "tables"},
         "--driver: a driver is named as the driver manager lists it"},
        // Table names as the command line writes them.
        {{"-S", "h", "-E", "delete-order", "[Orders"}, "the table name [Orders has no closing ]"},
        {{"-S", "h", "-E", "delete-order", "[Orders]x"},
         "the table name [Orders]x holds text after its closing ]"},
        {{"-S", "h", "-E", "delete-order", "[]"}, "the table name [] is empty"},
        {{"-S", "h", "-E", "insert-script", "A", "--where", "[A=Id = 1"},
         "--where: the table name [A=Id = 1 has no closing ]"},
        {{"-S", "h", "-E", "insert-script", "A", "--where", "[A]x=Id = 1"}, "--where"},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.outcome, Outcome::UsageError) << c.says;
        // Only a piece is compared, so the wording around it may change. The short entries, such
        // as "--where", check just that the message names the option at fault.
        EXPECT_NE(parsed.text.find(c.says), std::string::npos) << parsed.text;
        EXPECT_EQ(parsed.text.find('\n'), std::string::npos) << parsed.text;
        // Two rows pass "hunter2" as a password, once after -P and once joined to --password=. A
        // message that quoted the refused argument would print the password on the terminal or
        // into a log.
        EXPECT_EQ(parsed.text.find("hunter2"), std::string::npos) << parsed.text;
    }
}

// The help with each wrapped description joined again: every line break followed by blanks
// becomes one blank.
std::string Unwrapped(const std::string& help) {
    std::string out;
    for (std::size_t i = 0; i < help.size(); ++i) {
        // The bounds test comes first because the help may end in a line break. A break followed
        // by text at the left margin is kept, so separate entries do not run together.
        if (help[i] == '\n' && i + 1 < help.size() && help[i + 1] == ' ') {
            // Stops on the last blank of the run, and the outer loop's own step then moves past
            // it. "one", a line break and four blanks before "two" become "one two".
            while (i + 1 < help.size() && help[i + 1] == ' ') {
                ++i;
            }
            out += ' ';
        } else {
            out += help[i];
        }
    }
    return out;
}

TEST(CommandLine, HelpOfTheProgramAndOfEachCommand) {
    const ParsedCommandLine all = Parse({"--help"});
    ASSERT_EQ(all.outcome, Outcome::Help);
    for (const char* piece :
         {"Usage: datascript-cli [CONNECTION] COMMAND [OPTIONS] [TABLE...]", "--server",
          "--integrated", "--config", "--output", "insert-script", "DATASCRIPT_PASSWORD", "130"}) {
        EXPECT_NE(all.text.find(piece), std::string::npos) << piece;
    }
    // No server is given and the result is still Help: asking for help goes ahead of the check for
    // a connection. With a command before it, --help describes that command only.
    const ParsedCommandLine one = Parse({"delete-script", "--help"});
    ASSERT_EQ(one.outcome, Outcome::Help);
    EXPECT_NE(
        one.text.find("Usage: datascript-cli [CONNECTION] delete-script [OPTIONS] [TABLE...]"),
        std::string::npos)
        << one.text;
    EXPECT_NE(one.text.find("--as-ordered"), std::string::npos) << one.text;

    const ParsedCommandLine insert = Parse({"insert-script", "--help"});
    ASSERT_EQ(insert.outcome, Outcome::Help);
    for (const char* piece :
         {"--rows-per-insert", "--batch", "--disable-triggers", "--nocheck", "--transaction",
          "SET XACT_ABORT ON", "SET NOEXEC ON", "--where", "TABLE=CONDITION", "your own SQL",
          "sent to the server as given", "are not followed"}) {
        // Phrases such as "sent to the server as given" may be broken over two lines in the help,
        // so the search runs on the joined text. The message prints the text as wrapped, which is
        // what a user sees.
        EXPECT_NE(Unwrapped(insert.text).find(piece), std::string::npos) << piece << "\n"
                                                                         << insert.text;
    }
    // A value is named by its name alone, without the wording of CLI11's range checks.
    for (const char* option : {"--rows-per-insert N ", "--batch N ", "--jobs N "}) {
        // The blank after N belongs to the search: it shows that the value's name ends there, with
        // nothing attached to it.
        EXPECT_NE(insert.text.find(option), std::string::npos) << option << "\n" << insert.text;
    }
    EXPECT_EQ(insert.text.find("N:"), std::string::npos) << insert.text;

    // Long descriptions are wrapped: no line of any help runs past 100 columns.
    std::vector<std::string> helps = {all.text};
    for (const char* command : {"databases", "tables", "insert-order", "delete-order",
                                "insert-script", "delete-script"}) {
        helps.push_back(Parse({command, "--help"}).text);
    }
    for (const std::string& help : helps) {
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            // The line break is not counted, since std::getline removes it, and a line of exactly
            // 100 passes. The size is in bytes, so a character outside ASCII would count more than
            // once.
            EXPECT_LE(line.size(), 100u) << line;
        }
    }
}

TEST(CommandLine, ManualPageHoldsTheHelpOfTheProgramAndOfEveryCommand) {
    const std::string page = ManualPage();
    // On failure only the first 80 characters are printed, enough to show the title line without
    // the whole page.
    EXPECT_TRUE(page.starts_with(".TH DATASCRIPT-CLI 1 ")) << page.substr(0, 80);
    // These are the texts in roff's own spelling: a dash is written "\-", and "\e" prints a
    // backslash, so "host\einstance" reads as host\instance on the finished page.
    for (const char* piece : {".SH SYNOPSIS", ".SS databases", ".SS tables", ".SS insert-order",
                              ".SS delete-order", ".SS insert-script", ".SS delete-script",
                              "DATASCRIPT_PASSWORD", "\\-\\-as\\-ordered", "host\\einstance"}) {
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    }
    // No line of the help may start a roff request by accident.
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        // roff takes a line that begins with "." or "'" as a request, and text that began so by
        // chance would vanish from the page or change its layout. A heading or option wrapped to
        // such a start would be caught here.
        if (line.starts_with(".") || line.starts_with("'")) {
            // A request the page generator newly uses has to be added to this list. No entry
            // begins with "'", so a line starting with it fails in any case. The blank in ".B "
            // keeps the check from accepting other requests that merely begin with B.
            EXPECT_TRUE(line.starts_with(".TH") || line.starts_with(".SH") ||
                        line.starts_with(".SS") || line.starts_with(".B ") || line == ".nf" ||
                        line == ".fi" || line.starts_with(".BR"))
                << line;
        }
    }
}

// pg_dump's patterns, each read as a table name is; they go with names, --tables-file and --all.
TEST(CommandLine, TablePatternsAndExclusions) {
    // The long and short spellings are mixed: -T is tried beside --exclude-table and -n beside
    // --schema. Options given twice collect their values in the order given.
    const ParsedCommandLine parsed =
        Parse({"-S", "h", "-E", "insert-script", "Orders", "--table", "Sales.Ord*", "--table",
               "[a*b]", "-T", "*_log", "--exclude-table=Sales.[Old Orders]", "-n", "Person",
               "--schema", "HR*", "--exclude-schema", "[audit]"});
    ASSERT_EQ(parsed.outcome, Outcome::Run) << parsed.text;
    const TablePatterns& p = parsed.options.tables.patterns;
    EXPECT_EQ(Spelled(p.tables), (std::vector<std::string>{"Sales.Ord*", "a*b"}));
    // The spelled name has lost its brackets, so "a*b" looks like a pattern again. This flag is
    // what tells a literal "*" from a wildcard, and code that matches names has to consult it.
    EXPECT_TRUE(p.tables[1].nameBracketed) << "a part in brackets is literal";
    // Schema and name are read separately, so brackets may surround just one of them, as in
    // "Sales.[Old Orders]".
    EXPECT_EQ(Spelled(p.excludedTables), (std::vector<std::string>{"*_log", "Sales.Old Orders"}));
    EXPECT_EQ(Spelled(p.schemas), (std::vector<std::string>{"Person", "HR*"}));
    EXPECT_EQ(Spelled(p.excludedSchemas), (std::vector<std::string>{"audit"}));
    // "Orders" is a plain argument and stays apart from the patterns, which are kept in their own
    // lists.
    EXPECT_EQ(Spelled(parsed.options.tables.names), (std::vector<std::string>{"Orders"}));

    // A pattern alone names tables enough; an exclusion alone does not.
    for (const char* option : {"--table", "-n"}) {
        EXPECT_EQ(Parse({"-S", "h", "-E", "delete-order", option, "X*"}).outcome, Outcome::Run)
            << option;
    }
    // An exclusion only takes tables away from a selection made elsewhere; with nothing selected
    // the line counts as naming no tables.
    EXPECT_EQ(Parse({"-S", "h", "-E", "delete-order", "-T", "X*"}).outcome, Outcome::UsageError);
    // Qualified table names everywhere a table is named.
    const ParsedCommandLine qualified = Parse({"-S", "h", "-E", "insert-script", "Sales.Item",
                                               "[dbo].[Item]", "--where", "Sales.Item=Id > 1"});
    ASSERT_EQ(qualified.outcome, Outcome::Run) << qualified.text;
    EXPECT_EQ(Spelled(qualified.options.tables.names),
              (std::vector<std::string>{"Sales.Item", "dbo.Item"}));
    // The schema is optional, and an absent one compares unequal to "Sales", so this also proves
    // that a schema was read.
    EXPECT_EQ(qualified.options.rowFilters[0].table.schema, "Sales");
    EXPECT_EQ(qualified.options.rowFilters[0].condition, "Id > 1");
}

// sqlcmd's settings: the variables as defaults, -l, -t, -N, --password-file; -V.
TEST(CommandLine, SqlcmdsSettings) {
    const std::map<std::string, std::string> variables = {
        {"SQLCMDSERVER", "db1,1433"}, {"SQLCMDDBNAME", "Shop"}, {"SQLCMDUSER", "loader"}};
    // Unlike Parse's lookup, this one answers from the map and gives nullopt for the rest. The
    // return type is written out because the lambda is handed over as a lookup that may find
    // nothing.
    const auto environment = [&](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    const ParsedCommandLine defaults = ParseCommandLine({"tables"}, environment);
    ASSERT_EQ(defaults.outcome, Outcome::Run) << defaults.text;
    EXPECT_EQ(defaults.options.connection.server, "db1,1433");
    EXPECT_EQ(defaults.options.connection.database, "Shop");
    EXPECT_EQ(defaults.options.connection.user, "loader");
    // Flags win; -E takes no login; a Conn.ini takes none of the variables.
    const ParsedCommandLine flags =
        ParseCommandLine({"-S", "db2", "-E", "-d", "Other", "tables"}, environment);
    EXPECT_EQ(flags.options.connection.server, "db2");
    EXPECT_EQ(flags.options.connection.database, "Other");
    // SQLCMDUSER is set to "loader" here, yet the user stays empty. -E together with a -U login is
    // a usage error, so taking the variable as a default would make -E unusable wherever it is
    // set.
    EXPECT_FALSE(flags.options.connection.user);
    const ParsedCommandLine config =
        ParseCommandLine({"--config", "/etc/ds", "tables"}, environment);
    // SQLCMDSERVER, SQLCMDDBNAME and SQLCMDUSER are all set in this environment, so each empty
    // field shows that --config keeps that variable out.
    EXPECT_FALSE(config.options.connection.server || config.options.connection.database ||
                 config.options.connection.user);
    // A bad value of a variable is named by the variable.
    const ParsedCommandLine bad =
        ParseCommandLine({"tables"}, [](const std::string& name) -> std::optional<std::string> {
            // Only the server is set, with a colon before the port. The value goes through the
            // same check as -S and gets the same advice, to write the port after a comma.
            return name == "SQLCMDSERVER" ? std::optional<std::string>("db1:1433") : std::nullopt;
        });
    EXPECT_EQ(bad.outcome, Outcome::UsageError);
    // The message must begin with the variable's name: a user who typed no -S could not make sense
    // of an error about -S.
    EXPECT_TRUE(bad.text.starts_with("SQLCMDSERVER: write the port after a comma")) << bad.text;

    const ParsedCommandLine timed = Parse({"-S", "h", "-E", "-l", "5", "-t", "0", "tables"});
    ASSERT_EQ(timed.outcome, Outcome::Run) << timed.text;
    EXPECT_EQ(timed.options.connection.loginTimeout, 5u);
    // A statement timeout of 0 is a value the user gave, meaning none, and must stay distinct from
    // an option left out, which the next line checks as an empty optional.
    EXPECT_EQ(timed.options.connection.statementTimeout, 0u);
    const ParsedCommandLine untimed = Parse({"-S", "h", "-E", "tables"});
    EXPECT_FALSE(untimed.options.connection.loginTimeout ||
                 untimed.options.connection.statementTimeout);

    // The mode letter may be joined to -N or follow it as a word of its own. In "-N tables" the
    // word is the command and not a mode, so the command is kept and the mode is "mandatory".
    // Leaving -N out gives no mode at all, not "optional".
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> mode;
    } encryptions[] = {
        {{"-S", "h", "-E", "-N", "tables"}, "mandatory"},
        {{"-S", "h", "-E", "-Ns", "tables"}, "strict"},
        {{"-S", "h", "-E", "-No", "tables"}, "optional"},
        {{"-S", "h", "-E", "-N", "m", "tables"}, "mandatory"},
        {{"-S", "h", "-E", "--encrypt=strict", "tables"}, "strict"},
        {{"-S", "h", "-E", "tables"}, std::nullopt},
    };
    for (const auto& e : encryptions) {
        const ParsedCommandLine parsed = Parse(e.arguments);
        // Index 3 is the argument after "-S h -E": the encryption option, or "tables" in the last
        // row. Each row needs at least four arguments for this to stay in range.
        ASSERT_EQ(parsed.outcome, Outcome::Run) << e.arguments[3] << ": " << parsed.text;
        EXPECT_EQ(parsed.options.connection.encrypt, e.mode) << e.arguments[3];
    }
    const ParsedCommandLine file =
        Parse({"-S", "h", "-U", "sa", "--password-file", "pw", "tables"});
    ASSERT_EQ(file.outcome, Outcome::Run) << file.text;
    // The path is stored as typed, and the line is accepted with a login given by -U; with -E the
    // same option is refused.
    EXPECT_EQ(file.options.connection.passwordFile, std::filesystem::path("pw"));

    // The first element is written out as a vector so that the type of the braced list can be
    // deduced; the others then convert to it. The last row shows that -V takes precedence over a
    // command line that could run.
    for (const std::vector<std::string>& version :
         {std::vector<std::string>{"-V"}, {"--version"}, {"-S", "h", "-V", "tables"}}) {
        const ParsedCommandLine shown = Parse(version);
        // There is no outcome of its own for the version: as with the help, the text is there to
        // be shown and no command is to be run.
        EXPECT_EQ(shown.outcome, Outcome::Help);
        EXPECT_EQ(shown.text, std::string("datascript-cli ") + ProgramVersion() + "\n");
    }
}

// Compressed output by the name's ending or --compress, and --split.
TEST(CommandLine, CompressedAndSplitOutput) {
    // Level 0 means that no level was named. The ending is read without regard to letter case, so
    // "A.SQL.ZST" selects zstd. --compress works without -o and with a name whose ending says
    // nothing, and beside a matching ending it can add the level, as "gzip:9" does for "a.sql.gz".
    const struct {
        std::vector<std::string> output;
        Compression method;
        int level;
    } cases[] = {
        {{"-o", "a.sql"}, Compression::None, 0},
        {{"-o", "a.sql.gz"}, Compression::Gzip, 0},
        {{"-o", "A.SQL.ZST"}, Compression::Zstd, 0},
        {{"-o", "a.sql.gz", "--compress", "gzip:9"}, Compression::Gzip, 9},
        {{"--compress", "zstd:19"}, Compression::Zstd, 19},
        {{"-o", "a.sql", "--compress", "gzip"}, Compression::Gzip, 0},
    };
    for (const auto& c : cases) {
        // The output options are put between the connection and the command, so each row needs to
        // hold only what differs.
        std::vector<std::string> arguments = {"-S", "h", "-E"};
        arguments.insert(arguments.end(), c.output.begin(), c.output.end());
        arguments.insert(arguments.end(), {"insert-script", "--all"});
        const ParsedCommandLine parsed = Parse(arguments);
        // What this build can write decides what is expected: a method it lacks must be refused
        // while the command line is read, not when the output is opened. The rest of the row is
        // then skipped, because no options were accepted.
        if (!CompressionBuiltIn(c.method)) {
            // The Windows build: gzip only, and a usage error that says so.
            EXPECT_EQ(parsed.outcome, Outcome::UsageError) << c.output.back();
            EXPECT_NE(parsed.text.find("writes gzip only"), std::string::npos) << parsed.text;
            continue;
        }
        ASSERT_EQ(parsed.outcome, Outcome::Run) << c.output.back() << ": " << parsed.text;
        EXPECT_EQ(parsed.options.output.compression, c.method) << c.output.back();
        EXPECT_EQ(parsed.options.output.compressionLevel, c.level) << c.output.back();
    }
    const ParsedCommandLine split =
        Parse({"-S", "h", "-E", "delete-script", "--all", "--split", "out"});
    ASSERT_EQ(split.outcome, Outcome::Run) << split.text;
    EXPECT_EQ(split.options.output.splitFolder, std::filesystem::path("out"));
    // The folder takes the place of a single output file. Naming both is a usage error, as the
    // next test shows.
    EXPECT_FALSE(split.options.output.file);
}

// Several messages also point to the spelling the user probably wanted: "-t Orders" is told about
// --table, and "-N audit" about --exclude-schema. The compression rows sit next to accepted ones
// above: gzip:9 passes and gzip:10 does not, and --compress beside -o must agree with the file's
// ending, so zstd with "a.gz" is refused.
TEST(CommandLine, UsageErrorsOfTheNewOptions) {
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"-S", "h", "-E", "-t", "Orders", "insert-script", "A"},
         "--statement-timeout: \"Orders\" is not a number of seconds from 0 (none) to 65535; a "
         "table pattern is "
         "written --table PATTERN"},
        {{"-S", "h", "-E", "-l", "70000", "tables"},
         "--login-timeout: \"70000\" is not a number of seconds"},
        {{"-S", "h", "-E", "-N", "audit", "tables"},
         "-N: \"audit\" is not an encryption mode: -N or -Nm (mandatory), -Ns (strict), -No "
         "(optional); to leave out a schema write --exclude-schema NAME"},
        {{"-S", "h", "-E", "--password-file", "pw", "tables"}, "--password-file"},
        {{"-S", "h", "-U", "sa", "--password-file", "pw", "--password-env", "PW", "tables"},
         "--password-file"},
        {{"-S", "h", "-E", "insert-script", "A", "--snapshot", "--jobs", "2"},
         "--snapshot: SQL Server cannot share one snapshot between connections"},
        {{"-S", "h", "-E", "delete-script", "A", "--snapshot"},
         "unknown option --snapshot for delete-script (an option of insert-script)"},
        {{"-S", "h", "-E", "insert-script", "--as-ordered", "A", "--table", "B*"},
         "--as-ordered takes the order list as given"},
        {{"-S", "h", "-E", "insert-order", "--schema", "Sales.Item"},
         "--schema: \"Sales.Item\" is not a schema name"},
        {{"-S", "h", "-E", "insert-order", "--table", "[Sales"},
         "--table: the table name [Sales has no closing ]"},
        {{"-S", "h", "-E", "tables", "--table", "A"}, "unknown option --table for tables"},
        {{"-S", "h", "-E", "insert-order", "A", "--qualified"},
         "unknown option --qualified for insert-order"},
        {{"-S", "h", "-E", "--compress", "gzip:10", "insert-script", "A"},
         "--compress: \"gzip:10\" is not gzip"},
        {{"-S", "h", "-E", "--compress", "lzma", "insert-script", "A"}, "--compress: \"lzma\""},
        {{"-S", "h", "-E", "-o", "a.gz", "--compress", "zstd", "insert-script", "A"},
         "--compress: zstd does not go with -o a.gz, whose ending names another method"},
        {{"-S", "h", "-E", "-o", "a.sql", "insert-script", "A", "--split", "out"},
         "--split: the script goes to DIR's files; -o cannot go with it"},
        {{"-S", "h", "-E", "--compress", "gzip", "insert-script", "A", "--split", "out"},
         "--split: sqlcmd's :r reads plain files"},
        {{"-S", "h", "-E", "insert-script", "A", "--split", ""},
         "--split: the folder name is empty"},
        {{"-S", "h", "-E", "insert-order", "A", "--split", "out"},
         "unknown option --split for insert-order"},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.outcome, Outcome::UsageError) << c.says;
        // The expected pieces stop where the message goes on to details, such as the methods a
        // build offers, so the same table serves builds that differ in them.
        EXPECT_NE(parsed.text.find(c.says), std::string::npos) << parsed.text;
    }
}

// The manual page's examples show every option of the program and of its commands, by its long
// or its short name.
TEST(CommandLine, TheManualPagesExamplesShowEveryOption) {
    const std::string page = ManualPage();
    // If the heading were missing, find would return npos and substr would throw, so the test
    // fails instead of searching an empty text. The text runs from the heading to the end of the
    // page.
    const std::string examples = page.substr(page.find(".SH EXAMPLES"));
    const std::string completion = BashCompletion();
    // The options, as the completion lists them: "-S --server -d --database ...".
    const std::size_t start = completion.find("local options=\"") + 15;
    // Reads the names up to the closing quote of the shell assignment; the stream then splits them
    // at the blanks.
    std::istringstream names(completion.substr(start, completion.find('"', start) - start));
    std::vector<std::string> options;
    for (std::string name; names >> name;) {
        options.push_back(name);
    }
    // The shared options come first in the completion script. Each match of this text is a place
    // where one command adds names of its own to them.
    std::size_t at = completion.find(") options=\"$options ");
    while (at != std::string::npos) {
        const std::size_t from = at + 21;
        std::istringstream own(completion.substr(from, completion.find('"', from) - from));
        for (std::string name; own >> name;) {
            options.push_back(name);
        }
        at = completion.find(") options=\"$options ", from);
    }
    // Guards the parsing above: if the completion script changed its form and the searches found
    // nothing, the loop below would have little or nothing to check and would pass for the wrong
    // reason.
    ASSERT_GT(options.size(), 40u);
    const auto shown = [&](const std::string& name) {
        const std::string roff = RoffName(name);
        // One of these characters must follow the name, or "--table" would count as shown wherever
        // "--tables-file" appears. A line break covers a name at the end of a line, and "=" the
        // form with a joined value.
        for (const char after : {' ', '\n', '='}) {
            if (examples.find(roff + after) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // Each option is one or two names in a row (-S --server); one of them is enough.
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& name = options[i];
        // Help is the one option that needs no example. Its two names are skipped one at a time,
        // before any pairing.
        if (name == "-h" || name == "--help") {
            continue;
        }
        // A pair is a name of two characters directly followed by a long one, which relies on the
        // completion listing the short name first. The bounds test keeps a short name at the very
        // end from looking past the list.
        const bool pairedWithNext =
            i + 1 < options.size() && name.size() == 2 && options[i + 1].starts_with("--");
        if (pairedWithNext) {
            EXPECT_TRUE(shown(name) || shown(options[i + 1])) << name << " " << options[i + 1];
            // Steps over the long name, which has just been checked together with the short one;
            // on its own it would fail wherever the example uses the short form.
            ++i;
        } else {
            EXPECT_TRUE(shown(name)) << name;
        }
    }
}

// The completion is made from the same definitions: every command and option is in it.
TEST(CommandLine, BashCompletionKnowsEveryCommandAndOption) {
    const std::string completion = BashCompletion();
    for (const char* word : {"insert-script", "delete-order", "--snapshot", "--split", "--table",
                             "--exclude-schema", "--compress", "--password-file", "-N", "-l",
                             "--qualified", "complete -F _datascript_cli datascript-cli"}) {
        // A sample of commands and options in long and short form, and the last line that
        // registers the completion function with bash for datascript-cli.
        EXPECT_NE(completion.find(word), std::string::npos) << word;
    }
    // The blank after the name matters: "--password-file" and "--password-env" are real options
    // and may appear, so only the bare "--password" is searched for.
    EXPECT_EQ(completion.find("--password "), std::string::npos) << "the refused -P is left out";
}

}  // namespace
}  // namespace ds::cli
