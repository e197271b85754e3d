// datascript-cli run as a program through FreeTDS against the protocol test server: each
// command's output against the window's own functions on the same fixture, -o against standard
// output, Ctrl-C and SIGTERM in the middle of a big table, failures and usage errors.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "CliProcess.h"
#include "ConfigFiles.h"
#include "ConnectionForm.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "OrderLists.h"
#include "RecordingSinks.h"
#include "ScopedEnvironment.h"
#include "ScriptExport.h"
#include "ServerDatabases.h"
#include "UserTables.h"

namespace ds::e2e {
namespace {

// The default environment of Cli::run(). A test that passes its own list replaces it whole and
// must add this entry again if it needs the password.
const std::string PasswordEnvironment = std::string("DATASCRIPT_PASSWORD=") + FixturePassword;

// Lines as the window's files hold them.
std::string Joined(const std::vector<std::string>& lines) {
    // The last line gets its line break too: "A" and "B" give "A\r\nB\r\n", and no lines give an
    // empty text.
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::size_t LineCount(const std::string& text) {
    // Counts line breaks, so text after the last one is not counted as a line.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Compares the program with the window's functions, which run in the test's own process through
// `dm`, both against the same server. A test first calls serve(), then connectBoth() if it uses
// `dm`, and only then runs the program.
class Cli : public ServedFixtureTest {
protected:
    // The connection options for the served fixture's database.
    std::vector<std::string> connection(const std::string& database) const {
        return {"-S", server_->dataSource(), "-U", FixtureUser, "-d", database};
    }

    CliResult run(const std::string& database, const std::vector<std::string>& arguments,
                  std::vector<std::string> environment = {PasswordEnvironment}) {
        // The connection options come first, so that a "--" among the arguments cannot turn them
        // into table names.
        std::vector<std::string> all = connection(database);
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunCliProgram(folder(), all, environment);
    }

    // What the window's script command writes for `list`, read back from its file.
    std::string windowScript(const std::vector<std::string>& list, bool insert) {
        // Each call writes the same file again; the text is returned, so earlier results stay
        // valid.
        const auto file = folder() / "window.sql";
        FixedFileChooser chooser(file);
        RecordingProgressSink progress;
        // These messages stay inside the function: an export that fails shows up only as a text
        // that differs from the expected one.
        RecordingMessageSink messages;
        if (insert) {
            ExportInsertScript(list, *dm, chooser, progress, messages, folder());
        } else {
            ExportDeleteScript(list, *dm, chooser, progress, messages, folder());
        }
        return ReadFile(file);
    }
};

// The expected texts are worked out in this process before the program runs at all; each case then
// runs the program once and compares its standard output exactly.
TEST_F(Cli, ListsMatchTheWindowsFunctions) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    connectBoth(FixtureUser, FixturePassword, "Keys");
    RecordingProgressSink progress;
    RecordingMessageSink messages;
    // The same tables in the same order as the arguments of the cases below. Changing one means
    // changing the other.
    const std::vector<std::string> chosen = {"C", "D", "X", "S", "M"};

    std::vector<std::string> databases;
    {
        // A connection of its own for the list of databases, so that `dm` stays connected to Keys.
        // The block closes it before the program is run.
        DataModule probe(odbc);
        probe.connection.setConnectionString(BuildListingConnectionString(
            {LoginMode::Login, server_->dataSource(), FixtureUser, FixturePassword, ""}));
        ReadServerDatabases(probe.tableQuery,
                            [&](const std::string& name) { databases.push_back(name); });
    }
    // Filling this array already calls the window's functions. The cases with names such as "c" or
    // "d " expect the lists built from C and D, so the program must give the table's own spelling,
    // not the one typed.
    const struct {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{"databases"}, Joined(databases)},
        {{"tables"}, Joined(ReadUserTables(*dm).tables)},
        // FreeTDS takes the certificate entry that Microsoft's drivers read, and goes on.
        {{"tables", "-C"}, Joined(ReadUserTables(*dm).tables)},
        {{"insert-order", "C", "D", "X", "S", "M"},
         Joined(BuildInsertOrderList(chosen, *dm, progress, messages))},
        {{"delete-order", "C", "D", "X", "S", "M"},
         Joined(BuildDeleteOrderList(chosen, *dm, progress, messages))},
        // Names as the server takes them (letter case, trailing blanks) are spelt as the table
        // list spells them, as the window's lists always are.
        {{"insert-order", "c", "d ", "X", "s", "M  "},
         Joined(BuildInsertOrderList(chosen, *dm, progress, messages))},
        {{"delete-script", "c", "D", "x ", "S", "m"},
         windowScript(BuildDeleteOrderList(chosen, *dm, progress, messages), false)},
        {{"delete-order", "--all"},
         Joined(BuildDeleteOrderList(ReadUserTables(*dm).tables, *dm, progress, messages))},
        {{"delete-script", "C", "D", "X", "S", "M"},
         windowScript(BuildDeleteOrderList(chosen, *dm, progress, messages), false)},
    };
    // Covers the list building above; windowScript() keeps its messages to itself.
    EXPECT_TRUE(messages.texts().empty());
    for (const auto& c : cases) {
        const CliResult result = run("Keys", c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments.front() << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << c.arguments.front();
    }
}

// The window's script is made once and serves as the measure for two runs, one that streams to
// standard output and one that writes a file.
TEST_F(Cli, InsertScriptIsTheWindowsByteForByteOnStandardOutputAndInTheFile) {
    serve(EveryTypeFixture());
    if (IsSkipped()) {
        return;
    }
    connectBoth(FixtureUser, FixturePassword, "Types");
    RecordingProgressSink progress;
    RecordingMessageSink messages;
    // All tables in insert order, which is what --all has to arrive at by itself.
    const std::string window = windowScript(
        BuildInsertOrderList(ReadUserTables(*dm).tables, *dm, progress, messages), true);
    // Two empty scripts would be equal, and the comparisons below would then prove nothing.
    ASSERT_FALSE(window.empty());

    const CliResult streamed = run("Types", {"insert-script", "--all"});
    EXPECT_EQ(streamed.exitCode, 0) << streamed.err;
    // EXPECT_TRUE with == keeps a failure short, where EXPECT_EQ would print both scripts.
    EXPECT_TRUE(streamed.out == window) << "standard output differs from the window's script";
    // Not a terminal: one line per table with its rows, then the totals.
    const std::string tables = std::to_string(ReadUserTables(*dm).tables.size());
    // One line for each table and one for the totals, so a stray warning fails the test too.
    EXPECT_EQ(LineCount(streamed.err), ReadUserTables(*dm).tables.size() + 1) << streamed.err;
    // The table's name holds a ']' and characters outside ASCII. The progress line shows it as it
    // is, without the doubled bracket that SQL needs.
    EXPECT_NE(streamed.err.find("[1/" + tables + "] All Types]表: 3 rows, "), std::string::npos)
        << streamed.err;
    // The line break in front makes sure that the totals start a line of their own.
    EXPECT_NE(streamed.err.find("\n" + tables + " tables, 30 rows, "), std::string::npos)
        << streamed.err;

    const auto file = folder() / "out.sql";
    const CliResult written = run("Types", {"insert-script", "--all", "-q", "-o", file.string()});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    // With -o the script goes to the file alone, and -q silences the progress, so both streams
    // stay empty.
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(written.err, "");
    EXPECT_TRUE(ReadFile(file) == window) << "the file of -o differs from the window's script";

    // The names taken as the order list as given, dash lines and all.
    const std::vector<std::string> list = {"Plain", std::string(GroupSeparator), "All Types]表"};
    // After "--" the separator, which starts with dashes, is read as an entry of the list and not
    // as an option.
    const CliResult ordered = run("Types", {"insert-script", "--as-ordered", "-q", "--", "Plain",
                                            std::string(GroupSeparator), "All Types]表"});
    EXPECT_EQ(ordered.exitCode, 0) << ordered.err;
    EXPECT_TRUE(ordered.out == windowScript(list, true));
}

// A load that needs every option: Orders fires a trigger on a real server, A and B reference
// each other, Staff's first row references its second; only March's orders are wanted.
constexpr const char* LoadFixture = R"json({
  "logins": [{"name": "sa", "password": "pw;=x"}],
  "databases": [{"name": "Load", "tables": [
    {"name": "Orders", "columns": [{"name": "Id", "type": "int", "identity": true},
                                   {"name": "Placed", "type": "date"}],
     "rows": [[1, "2024-02-28"], [2, "2024-03-01"], [3, "2024-03-15"], [4, "2024-04-02"]]},
    {"name": "A", "columns": [{"name": "Id", "type": "int"}, {"name": "BId", "type": "int"}],
     "rows": [[1, 10]],
     "foreignKeys": [{"name": "FK_A_B", "columns": ["BId"], "references": "B",
                      "referencedColumns": ["Id"]}]},
    {"name": "B", "columns": [{"name": "Id", "type": "int"}, {"name": "AId", "type": "int"}],
     "rows": [[10, 1]],
     "foreignKeys": [{"name": "FK_B_A", "columns": ["AId"], "references": "A",
                      "referencedColumns": ["Id"]}]},
    {"name": "Staff", "columns": [{"name": "Id", "type": "int"}, {"name": "Boss", "type": "int"}],
     "rows": [[1, 2], [2, null], [3, 2]],
     "foreignKeys": [{"name": "FK_Staff_Boss", "columns": ["Boss"], "references": "Staff",
                      "referencedColumns": ["Id"]}]}
  ]}]
})json";

// One run combines the options that shape a script and is compared with the full text, since their
// order matters: constraints off for all tables, then each table between its trigger statements,
// then constraints on again.
TEST_F(Cli, ScriptOptionsShapeTheScriptsOfABigLoad) {
    serve(LoadFixture);
    if (IsSkipped()) {
        return;
    }
    // The separator stands between B and Staff only. The expected script has a dash line after
    // every table and no second one at this place.
    const std::vector<std::string> tables = {"A", "B", std::string(GroupSeparator), "Staff",
                                             "Orders"};
    const std::string dashes(GroupSeparator);
    // --batch counts statements, not rows. Staff's three rows at two to an INSERT make two
    // statements, (1,2),(2,NULL) and (3,2), and with a batch of 1 each is followed by its own GO.
    // The filter says "orders" while the table is Orders, so names are matched without regard to
    // letter case.
    std::vector<std::string> insert = {"insert-script",
                                       "-q",
                                       "--rows-per-insert",
                                       "2",
                                       "--batch",
                                       "1",
                                       "--disable-triggers",
                                       "--nocheck",
                                       "--where",
                                       "orders=Placed >= '20240301' and Placed < '20240401'",
                                       "--as-ordered",
                                       "--"};
    insert.insert(insert.end(), tables.begin(), tables.end());
    const CliResult loaded = run("Load", insert);
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    // The filter leaves rows 2 and 3 of the four in Orders, which fit one INSERT. Only Orders has
    // an identity column, so only it is wrapped in SET IDENTITY_INSERT. The constraints come back
    // with WITH CHECK, which makes the server check the rows already loaded.
    EXPECT_EQ(loaded.out,
              Joined({"ALTER TABLE [A] NOCHECK CONSTRAINT ALL",
                      "ALTER TABLE [B] NOCHECK CONSTRAINT ALL",
                      "ALTER TABLE [Staff] NOCHECK CONSTRAINT ALL",
                      "ALTER TABLE [Orders] NOCHECK CONSTRAINT ALL",
                      "GO",
                      "DISABLE TRIGGER ALL ON [A]",
                      "INSERT [A] ([Id],[BId]) VALUES (1,10)",
                      "GO",
                      "ENABLE TRIGGER ALL ON [A]",
                      dashes,
                      "GO",
                      "DISABLE TRIGGER ALL ON [B]",
                      "INSERT [B] ([Id],[AId]) VALUES (10,1)",
                      "GO",
                      "ENABLE TRIGGER ALL ON [B]",
                      dashes,
                      "GO",
                      "DISABLE TRIGGER ALL ON [Staff]",
                      "INSERT [Staff] ([Id],[Boss]) VALUES (1,2),(2,NULL)",
                      "GO",
                      "INSERT [Staff] ([Id],[Boss]) VALUES (3,2)",
                      "GO",
                      "ENABLE TRIGGER ALL ON [Staff]",
                      dashes,
                      "GO",
                      "DISABLE TRIGGER ALL ON [Orders]",
                      "SET IDENTITY_INSERT [Orders] ON",
                      "INSERT [Orders] ([Id],[Placed]) VALUES (2,'2024-03-01'),(3,'2024-03-15')",
                      "GO",
                      "SET IDENTITY_INSERT [Orders] OFF",
                      "ENABLE TRIGGER ALL ON [Orders]",
                      dashes,
                      "GO",
                      "ALTER TABLE [A] WITH CHECK CHECK CONSTRAINT ALL",
                      "ALTER TABLE [B] WITH CHECK CHECK CONSTRAINT ALL",
                      "ALTER TABLE [Staff] WITH CHECK CHECK CONSTRAINT ALL",
                      "ALTER TABLE [Orders] WITH CHECK CHECK CONSTRAINT ALL",
                      "GO"}));

    const CliResult emptied =
        run("Load", {"delete-script", "-q", "--batch", "2", "--nocheck", "Staff", "A", "B"});
    EXPECT_EQ(emptied.exitCode, 0) << emptied.err;
    EXPECT_NE(emptied.out.find("ALTER TABLE [Staff] NOCHECK CONSTRAINT ALL\r\n"), std::string::npos)
        << emptied.out;
    // 13 lines. Three NOCHECK lines with a GO at the start and three CHECK lines with a GO at the
    // end take eight, which leaves five for emptying the three tables.
    EXPECT_EQ(LineCount(emptied.out), 3u + 1u + 3u + 2u + 3u + 1u) << emptied.out;

    // Checked against the script's list, once the keys are walked: usage errors.
    const struct {
        // A filter is split at its first '=': "Orders=Id = 1" means the condition "Id = 1" on the
        // table Orders.
        std::vector<std::string> arguments;
        std::string says;
    } refused[] = {
        {{"insert-script", "Staff", "--where", "Orders=Id = 1"},
         "table Orders of a row filter is not in the script"},
        {{"insert-script", "Orders", "--where", "Orders=Id = 1", "--where", "ORDERS=Id = 2"},
         "table Orders has more than one row filter"},
    };
    // Both are errors of the command line, so the code is 2 and nothing may have reached standard
    // output. In the second case Orders and ORDERS count as the same table.
    for (const auto& c : refused) {
        const CliResult result = run("Load", c.arguments);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }

    // The filter is the user's SQL: the server's own error for a wrong one.
    const CliResult wrong = run("Load", {"insert-script", "Orders", "--where", "Orders=Nope = 1"});
    // 1 and not 2: the command line is well formed, and the failure comes from the server.
    EXPECT_EQ(wrong.exitCode, 1) << wrong.err;
    EXPECT_NE(wrong.err.find("Invalid column name 'Nope'"), std::string::npos) << wrong.err;
}

// The settings are saved by the window's function in this process and read by the program in
// another, so both must find the same key under the same user folders.
TEST_F(Cli, ConnectionComesFromTheWindowsConnIni) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    // The key of the save, in this test's own user folders, is the one the program reads.
    const ScopedUserFolders user(folder());
    RecordingMessageSink messages;
    // The connection string, password included, is saved in the folder that --config names below.
    SaveConfiguration(folder(), {}, {}, {},
                      servedConnectionString(FixtureUser, FixturePassword, "Keys"), messages);
    // Handed to the program so that it looks for the key where the save put it. No password
    // variable is passed, and inherited ones are removed, so the login can only come from the
    // saved file.
    const std::vector<std::string> userFolders{ScopedUserFolders::homeEntry(),
                                               ScopedUserFolders::configEntry()};

    const CliResult tables =
        RunCliProgram(folder(), {"--config", folder().string(), "tables"}, userFolders);
    EXPECT_EQ(tables.exitCode, 0) << tables.err;
    // All tables of the fixture, in order of name.
    EXPECT_EQ(tables.out, Joined({"A", "B", "C", "D", "E", "M", "N", "S", "X", "Y"}));
    // A flag given wins over the file: here the database.
    const CliResult other = RunCliProgram(
        folder(), {"--config", folder().string(), "-d", "Nowhere", "tables"}, userFolders);
    // The login still comes from the file; only the database is replaced, and the server does not
    // have it.
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.err.find("Nowhere"), std::string::npos) << other.err;
}

// A fixture with a small table and a big one, so that a signal can come in the middle of the
// big one.
std::string BigTableFixture(int rows) {
    // Each row is the array [i, text], the text being one letter 120 times: row 27 has 'b', as 27
    // % 26 is 1. With 30000 rows that makes 3.6 million characters, enough for a signal to arrive
    // while they are being written.
    nlohmann::json values = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) {
        values.push_back({i, std::string(120, static_cast<char>('a' + i % 26))});
    }
    const nlohmann::json columns = {{{"name", "Id"}, {"type", "int"}},
                                    {{"name", "Text"}, {"type", "nvarchar(200)"}}};
    // In nlohmann's initializer lists, a list made up only of pairs that start with a string
    // becomes an object and other lists become arrays. The extra pair of braces around a table or
    // a database is therefore what makes it an element of an array; dropping one changes the JSON.
    nlohmann::json root = {
        {"logins", {{{"name", FixtureUser}, {"password", FixturePassword}}}},
        {"databases",
         {{{"name", "Big"},
           {"tables",
            {{{"name", "First"}, {"columns", columns}, {"rows", {{1, "one"}}}},
             {{"name", "Many"}, {"columns", columns}, {"rows", values}}}}}}},
    };
    return root.dump();
}

// Waits until a file of `folder` other than `target` holds bytes: the temporary file of the
// script, past its first buffer.
bool WaitForTemporaryBytes(const std::filesystem::path& folder, const std::filesystem::path& target,
                           CliProcess& process) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            // The target is left out because the caller has already put old text into it, which
            // would end the wait at once.
            if (entry.path() != target && entry.is_regular_file(error) &&
                entry.file_size(error) > 0) {
                return true;
            }
        }
        if (::kill(process.pid(), 0) != 0) {
            return false;
        }
        // Short, so that the signal is sent soon after the first bytes, with most of the table
        // still to come.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The minute has passed; the caller reports it along with the program's standard error.
    return false;
}

TEST_F(Cli, SignalInTheMiddleOfABigTableLeavesTheTargetUntouched) {
    serve(BigTableFixture(30000));
    if (IsSkipped()) {
        return;
    }
    // SIGHUP: the terminal or the SSH session is gone.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A folder for each signal, such as "out-2" for SIGINT. The captured streams go to
        // folder() itself, so whatever else turns up in here was left by the run.
        const auto output = folder() / ("out-" + std::to_string(signal));
        std::filesystem::create_directory(output);
        // Filled inside a block, so that the stream is closed and its bytes are in the file before
        // the program starts.
        const auto target = output / "seed.sql";
        { std::ofstream(target, std::ios::binary) << "old\r\n"; }
        std::vector<std::string> arguments = connection("Big");
        for (const char* a : {"insert-script", "--as-ordered", "First", "Many", "-o"}) {
            arguments.emplace_back(a);
        }
        arguments.push_back(target.string());
        // Started directly and not through run(), which returns only after the program has ended.
        CliProcess process(folder(), arguments, {PasswordEnvironment});
        ASSERT_TRUE(WaitForTemporaryBytes(output, target, process))
            << "the script never reached its temporary file: " << process.err();
        const auto sent = std::chrono::steady_clock::now();
        ::kill(process.pid(), signal);
        const int exitCode = process.wait(std::chrono::seconds(30));
        const auto took = std::chrono::steady_clock::now() - sent;
        // wait() gives the same number whether the program exits with 128 + signal or dies of the
        // signal itself, so either passes.
        EXPECT_EQ(exitCode, 128 + signal) << process.err();
        EXPECT_LT(took, std::chrono::seconds(3));
        // The script grows in a temporary file, so an interrupted run must leave the old content
        // in place.
        EXPECT_EQ(ReadFile(target), "old\r\n");
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(output)) {
            left.push_back(entry.path().filename());
        }
        // Only the target may remain: the temporary file that was seen growing has to be gone.
        EXPECT_EQ(left, std::vector<std::filesystem::path>{"seed.sql"});
        // The table that was done has its line; the interrupted one has none.
        const std::string err = process.err();
        EXPECT_NE(err.find("[1/2] First: 1 rows"), std::string::npos) << err;
        EXPECT_EQ(err.find("[2/2]"), std::string::npos) << err;
    }
}

// The server stops answering in the middle of the big table: only cancelling the statement
// that waits for it ends the run in time, and the run still removes its temporary file.
TEST_F(Cli, SignalCancelsAStatementThatWaitsForTheServer) {
    // A hundred rows are enough here, because it is the stalled server and not the amount of data
    // that keeps the program busy.
    serve(BigTableFixture(100), {"--stall-on-table", "Many:10", "--verbose"});
    if (IsSkipped()) {
        return;
    }
    const auto output = folder() / "out";
    std::filesystem::create_directory(output);
    const auto target = output / "seed.sql";
    std::vector<std::string> arguments = connection("Big");
    for (const char* a : {"insert-script", "--as-ordered", "First", "Many", "-o"}) {
        arguments.emplace_back(a);
    }
    arguments.push_back(target.string());
    CliProcess process(folder(), arguments, {PasswordEnvironment});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waiting for the server's own log line, not for a fixed time, makes sure that the statement
    // is already waiting when the signal comes.
    while (server().log().find("stalled on cue") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop also ends at its deadline, so the line is looked for once more before the signal is
    // sent.
    ASSERT_NE(server().log().find("stalled on cue"), std::string::npos) << process.err();
    const auto sent = std::chrono::steady_clock::now();
    ::kill(process.pid(), SIGINT);
    EXPECT_EQ(process.wait(std::chrono::seconds(30)), 130) << process.err();
    // Well within the watcher's grace time, after which it would end the process as it is.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
    // There was no target before this run, so the folder must be empty, where the test above still
    // finds its old file.
    EXPECT_TRUE(std::filesystem::is_empty(output)) << "a temporary file was left";
    // An attention is the message by which a TDS client cancels a running request. Its arrival
    // shows that the statement was cancelled, and that the run did not end merely because the
    // process went away.
    EXPECT_NE(server().log().find("attention while stalled"), std::string::npos) << server().log();
}

// A reader that goes away (head, a closed terminal pipe) ends the run as SIGPIPE ends a shell's
// writer, quietly with 141, and the run cleans up behind itself: with standard output closed
// while the script streams (its parallel blocks wait in the temporary folder), and with standard
// error closed while the script goes to a file.
TEST_F(Cli, AClosedPipeEndsTheRunQuietlyAndLeavesNothing) {
    serve(BigTableFixture(30000));
    if (IsSkipped()) {
        return;
    }
    // Given to the program as TMPDIR, so that the test can see whether anything is left in it.
    // Both rounds share it, and each must leave it empty.
    const auto temporary = folder() / "tmp";
    std::filesystem::create_directory(temporary);
    for (const bool scriptPipe : {true, false}) {
        SCOPED_TRACE(scriptPipe ? "standard output closed" : "standard error closed");
        const auto output = folder() / (scriptPipe ? "out-stdout" : "out-stderr");
        std::filesystem::create_directory(output);
        const auto target = output / "seed.sql";
        { std::ofstream(target, std::ios::binary) << "old\r\n"; }
        std::vector<std::string> arguments = connection("Big");
        // Many comes first, so the bytes read from the pipe belong to the big table and much is
        // still unwritten when the reader goes.
        for (const char* a : {"insert-script", "--as-ordered", "--jobs", "2", "Many", "First"}) {
            arguments.emplace_back(a);
        }
        // With -q nothing but the script is written, and standard error must stay empty. The other
        // round must not have -q, as its progress lines are what meets the closed pipe.
        if (scriptPipe) {
            arguments.emplace_back("-q");
        } else {
            arguments.insert(arguments.end(), {"-o", target.string()});
        }
        int pipe[2];
        // Close-on-exec keeps the read end out of the program. If it held a copy, the pipe would
        // still have a reader after the test closed its own, and no SIGPIPE would ever come.
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        CliStreams streams;
        (scriptPipe ? streams.output : streams.error) = pipe[1];
        CliProcess process(folder(), arguments,
                           {PasswordEnvironment, "TMPDIR=" + temporary.string()}, streams);
        ::close(pipe[1]);
        // The test's own write end is closed by now, so if the program ends without writing, the
        // read returns 0 and does not wait for ever.
        if (scriptPipe) {
            // The reader takes the first bytes of the script, then goes.
            char bytes[4096];
            EXPECT_GT(::read(pipe[0], bytes, sizeof bytes), 0);
        }
        ::close(pipe[0]);
        // SIGPIPE is 13, which gives 141.
        EXPECT_EQ(process.wait(std::chrono::seconds(30)), 128 + SIGPIPE);
        if (scriptPipe) {
            // Only in this round is standard error captured in a file; in the other it was the
            // pipe.
            EXPECT_EQ(process.err(), "");
        }
        EXPECT_TRUE(ReadFile(target) == "old\r\n") << "the target changed";
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(output)) {
            left.push_back(entry.path().filename());
        }
        // Without -o the old file must simply stay alone; with it, the unfinished temporary file
        // must have been removed as well.
        EXPECT_EQ(left, std::vector<std::filesystem::path>{"seed.sql"});
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
    }
}

// A server that takes the connection and never answers the login: a first Ctrl-C cannot cancel
// the login, so the run would end only at the end of the grace time; a second Ctrl-C ends it at
// once.
TEST(CliSignals, ASecondCtrlCEndsTheRunAtOnce) {
    // This test does not use the fixture, so it has to look for the driver itself. Its server is a
    // bare socket that accepts and says nothing.
    if (FreeTdsEnvironment::driver().empty()) {
        GTEST_SKIP() << "the FreeTDS ODBC driver (Debian tdsodbc) is not installed";
    }
    TempFolder folder;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only. The port stays 0, so the kernel picks a free one and parallel test runs do
    // not collide.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // Read back after bind, as only now is the chosen port known.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string server = "127.0.0.1," + std::to_string(ntohs(address.sin_port));
    CliProcess process(folder.path(), {"-S", server, "-U", "sa", "-d", "Db", "tables"},
                       {"DATASCRIPT_PASSWORD=pw"});
    // Until the program has connected and waits for the login's answer.
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    // Accepting shows only that the connection stands; the pause gives the driver time to send its
    // login and start waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(process.pid(), SIGINT);
    // Past the moment the watcher cancels the statements, well within its grace time of 2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Taken after both pauses, so that only the time from the second signal counts.
    const auto second = std::chrono::steady_clock::now();
    ::kill(process.pid(), SIGINT);
    EXPECT_EQ(process.wait(std::chrono::seconds(30)), 128 + SIGINT) << process.err();
    // About 600 ms of the 2 s grace time have passed, so the first signal alone would end the run
    // some 1400 ms from here. An end within 500 ms must come from the second.
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::milliseconds(500));
    // The whole text is compared: the second signal must not print the line again.
    EXPECT_EQ(process.err(), "datascript-cli: interrupted\n");
    ::close(connection);
    ::close(listener);
}

// Every case gets past the command line and fails later, so the code is 1 and standard error holds
// a single line with the reason.
TEST_F(Cli, FailuresGiveExitCodeOneAndOneLineWithoutThePassword) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    // A text that occurs nowhere else, so finding it in the output can only mean that the password
    // was printed.
    const std::string wrong = "Wrong-Secret-42";
    // The folder above the file does not exist, and the last check makes sure that the program did
    // not create it.
    const auto missingFolder = folder() / "missing" / "out.sql";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        // Replaces the default environment. The case with MY_PW also passes the right password in
        // DATASCRIPT_PASSWORD, so its refused login shows that the variable named by
        // --password-env wins.
        std::vector<std::string> environment;
        std::string reason;  // a piece of the line
    } cases[] = {
        {"refused login", {"tables"}, {"DATASCRIPT_PASSWORD=" + wrong}, "Login failed for user"},
        {"refused login, named variable",
         {"--password-env", "MY_PW", "tables"},
         {"MY_PW=" + wrong, PasswordEnvironment},
         "Login failed for user"},
        {"unknown table", {"insert-script", "A", "Nope"}, {PasswordEnvironment}, "Nope"},
        {"unknown table in an order list", {"delete-order", "Nope"}, {PasswordEnvironment}, "Nope"},
        {"unwritable output",
         {"delete-script", "A", "-o", missingFolder.string()},
         {PasswordEnvironment},
         "Cannot create file " + missingFolder.string()},
        {"unreadable tables file",
         {"insert-order", "--tables-file", (folder() / "none.ini").string()},
         {PasswordEnvironment},
         "Cannot open file"},
    };
    for (const auto& c : cases) {
        const CliResult result = run("Keys", c.arguments, c.environment);
        EXPECT_EQ(result.exitCode, 1) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(LineCount(result.err), 1u) << c.what << ": " << result.err;
        EXPECT_TRUE(result.err.starts_with("datascript-cli: ")) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.what << ": " << result.err;
        // Both passwords are looked for in every case, whichever of them the case used.
        for (const std::string& secret : {wrong, std::string(FixturePassword)}) {
            EXPECT_EQ(result.err.find(secret), std::string::npos) << c.what << ": " << result.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missingFolder.parent_path()));
}

// These errors must be found before connecting: an attempt to reach the server would end with code
// 1, like other failures at run time.
TEST(CliUsage, BadCommandLinesGiveExitCodeTwoAndAHint) {
    TempFolder folder;
    const std::vector<std::string> server = {"-S", "127.0.0.1,1", "-U", "sa"};
    // Puts the valid server and login in front, so that what follows is the only mistake. For "-E
    // with -U" the -U comes from here.
    const auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = server;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        {"no command", server},
        {"unknown command", with({"tabels"})},
        {"unknown option", with({"tables", "--bogus"})},
        {"no server", {"tables"}},
        {"no login", {"-S", "h", "tables"}},
        {"no tables", with({"insert-script"})},
        {"-E with -U", with({"-E", "tables"})},
        {"--all with names", with({"delete-order", "--all", "A"})},
        {"a password on the command line", with({"-P", "Top-Secret-9", "tables"})},
        {"a named variable that is not set", with({"--password-env", "UNSET_PW_VAR", "tables"})},
        {"no terminal to ask the password on", with({"tables"})},
        {"an option of another command", with({"delete-order", "--all", "--where", "A=1"})},
        {"a port after a colon", {"-S", "127.0.0.1:1433", "-U", "sa", "tables"}},
        {"a port out of range", {"-S", "127.0.0.1,70000", "-U", "sa", "tables"}},
        {"an empty login", {"-S", "h", "-U", "", "tables"}},
        {"a password variable with -E", {"-S", "h", "-E", "--password-env", "PW", "tables"}},
        {"a driver given as a library", with({"--driver", "/usr/lib/libx.so", "tables"})},
    };
    // No environment is passed and inherited password variables are removed. As the program also
    // runs in a session without a terminal, a plain "tables" has nowhere to get a password from.
    for (const auto& c : cases) {
        const CliResult result = RunCliProgram(folder.path(), c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << c.what << ": " << result.err;
        // The error for -P must not repeat the password that was typed.
        EXPECT_EQ(result.err.find("Top-Secret-9"), std::string::npos) << result.err;
    }
    // Help is no error: it goes to standard output with code 0, with or without a command, and
    // needs no server.
    for (const std::vector<std::string>& help :
         {std::vector<std::string>{"--help"}, {"insert-script", "--help"}}) {
        const CliResult result = RunCliProgram(folder.path(), help);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("Usage: datascript-cli"), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace ds::e2e
