// The script export commands writing real files in temporary folders, with the insert script
// read from the SQL Server test double.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <stdlib.h>

#include "FixedFileChooser.h"
#include "SchemasFixture.h"
#include "ScriptExport.h"
#include "TemporaryFolder.h"
#include "TestFixtures.h"
#include "Utf8Path.h"

namespace ds {
namespace {

namespace fs = std::filesystem;

// Held as a std::string so that the tests can put it into table lists, append to it and cut it
// with substr.
const std::string Separator(GroupSeparator);

// Each table covers a case of the insert script: Orders has an identity column, a quote and a
// NULL; Empty has an identity column but no rows; Plain has no identity column and a CR LF inside
// a value. The login and database name must match the connection string built in the
// ScriptExportTest constructor.
constexpr const char* ExportFixture = R"json({
  "server": "localhost",
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{
    "name": "Db",
    "tables": [
      {"name": "Orders",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Note", "type": "nvarchar(50)"}],
       "rows": [[1, "It's"], [2, null]]},
      {"name": "Empty", "columns": [{"name": "Id", "type": "int", "identity": true}]},
      {"name": "Plain", "columns": [{"name": "Code", "type": "varchar(10)"}],
       "rows": [["a\r\nb"]]}
    ]
  }]
})json";

using TempDir = TemporaryFolder;

// Binary mode keeps CR LF as it stands in the file. A file that can't be opened reads as an empty
// string, so a test that expects empty content has to check that the file exists as well.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// so the file is written and closed before the caller goes on.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Every entry of the folder, by name.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        names.push_back(PathToUtf8(e.path().filename()));
    }
    // The iteration order of a folder is unspecified. Sorting goes by UTF-8 bytes, and expected
    // lists must follow it: "删除.txt" (E5...) comes before "数据脚本" (E6...).
    std::sort(names.begin(), names.end());
    return names;
}

enum class Command { Insert, Delete };

// The name follows the text directly, with no blank or quotes: Insert with "out.sql" gives
// "数据已成功导出到脚本文件out.sql". The parentheses are needed because + binds tighter than the conditional
// operator.
std::string success(Command command, const std::string& fileName) {
    return (command == Command::Insert ? "数据已成功导出到脚本文件"
                                       : "删除脚本已成功导出到脚本文件") +
           fileName;
}
std::string failure(Command command) {
    return command == Command::Insert ? "导出数据到脚本文件失败" : "导出删除脚本到脚本文件失败";
}
// The list line goes between the brackets as it is, separators included and without doubling a
// "]": "a]b" gives "正在生成表[a]b]的删除脚本", while the script line itself has [a]]b].
std::string progressText(Command command, const std::string& line) {
    return "正在生成表[" + line + (command == Command::Insert ? "]的数据脚本" : "]的删除脚本");
}

class ScriptExportTest : public ::testing::Test {
protected:
    // The data module works on the engine, so engine_ has to be declared before dm_: members are
    // built in the order of their declaration, whatever the order here.
    ScriptExportTest() : engine_(LoadFixture(ExportFixture)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    }

    // Runs the command on `list` with the user choosing `answer`.
    void run(Command command, const std::vector<std::string>& list,
             std::optional<fs::path> answer) {
        // An empty `answer` stands for a user who cancels the dialog.
        FixedFileChooser chooser(std::move(answer));
        if (command == Command::Insert) {
            ExportInsertScript(list, dm_, chooser, progress_, messages_, programDir_);
        } else {
            ExportDeleteScript(list, dm_, chooser, progress_, messages_, programDir_);
        }
        // Reached only when the command returns. If it throws CommandStopped, asked_ keeps the
        // folders of the run before.
        asked_ = chooser.initialDirectories;
    }

    TempDir dir_;
    // Only compared with the folder that the dialog is asked to start in; the tests neither create
    // it nor write to it.
    const fs::path programDir_ = "/opt/datascript";
    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
    // This sink and messages_ gather over all runs of one test, so tests that loop over cases
    // reset them before each run whose record they check.
    RecordingProgressSink progress_;
    RecordingMessageSink messages_;
    std::vector<fs::path> asked_;
};

TEST_F(ScriptExportTest, InsertScriptHoldsEachTablesBlockWithCrLfAfterEveryLine) {
    const fs::path target = dir_.path() / "out.sql";
    run(Command::Insert, {"Orders", Separator, "Empty", Separator, "Plain", Separator}, target);

    // Only the table with an identity column is wrapped in SET IDENTITY_INSERT. The quote is
    // doubled, and the line break in Plain's value becomes CHAR(13)+CHAR(10), so that each
    // statement stays on one line. Empty has no rows and adds neither a statement nor a separator
    // of its own: three separators in the list give two in the file.
    EXPECT_EQ(ReadBytes(target),
              "SET IDENTITY_INSERT [Orders] ON\r\n"
              "INSERT [Orders] ([Id],[Note]) VALUES (1,N'It''s')\r\n"
              "INSERT [Orders] ([Id],[Note]) VALUES (2,NULL)\r\n"
              "SET IDENTITY_INSERT [Orders] OFF\r\n" +
                  Separator +
                  "\r\n"
                  "INSERT [Plain] ([Code]) VALUES ('a'+CHAR(13)+CHAR(10)+'b')\r\n" +
                  Separator + "\r\n");
    // Any working file used on the way must be gone once the target is in place.
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"out.sql"});
    EXPECT_EQ(asked_, std::vector<fs::path>{programDir_});
    EXPECT_EQ(messages_.messages,
              (std::vector<RecordedMessage>{
                  {MessageKind::Information, success(Command::Insert, "out.sql")},
              }));

    using K = ProgressCallKind;
    // The label is cleared before the window shows, so no text of an earlier run appears. Then
    // each of the six list lines sets the label and checks for a stop, even a separator or the
    // table without rows. With the last check and Hide that makes 3 + 6 * 2 + 2 = 17 calls.
    std::vector<ProgressCall> expected = {{K::SetText, ""}, {K::Show, {}}, {K::ProcessPending, {}}};
    for (const std::string& line :
         std::vector<std::string>{"Orders", Separator, "Empty", Separator, "Plain", Separator}) {
        expected.push_back({K::SetText, progressText(Command::Insert, line)});
        expected.push_back({K::ProcessPending, {}});
    }
    // The last check for a stop, before the file takes the target's place.
    expected.push_back({K::ProcessPending, {}});
    expected.push_back({K::Hide, {}});
    EXPECT_EQ(progress_.calls, expected);
}

TEST_F(ScriptExportTest, StopLeavesTheTargetAsItWasAndShowsNoBox) {
    struct Case {
        const char* name;
        std::optional<std::size_t> stopAtCheck;  // the check at which the user stops
        bool statementFails;                     // the stop cancels a statement instead
    };
    // Checks are counted from 1: one after the window shows, one for each of the four list lines,
    // and one before the file is replaced. So 3 stops at the first separator, when Orders is
    // already done, and 6 is the last check of the run. A change to the number of checks or to the
    // list moves these figures.
    const Case cases[] = {
        {"before the second table", 3, false},
        {"after the last table, before the file is replaced", 6, false},
        {"a statement cancelled by the stop", std::nullopt, true},
    };
    const std::vector<std::string> list = {"Orders", Separator, "Plain", Separator};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Command command : {Command::Insert, Command::Delete}) {
            const fs::path target = dir_.path() / "kept.sql";
            WriteBytes(target, "the script of yesterday\r\n");
            // A fresh sink drops the calls and the stop settings of the round before.
            progress_ = RecordingProgressSink();
            messages_.clear();
            progress_.stopAtCheck = c.stopAtCheck;
            if (c.statementFails) {
                // The stop is asked for, but the sink doesn't throw at its checks, so the failing
                // statement is what ends the run. With a stop pending, that error must come out as
                // CommandStopped and not as a failure message.
                progress_.stopAsked = true;
                progress_.throwWhenStopped = false;
                // The insert command fails when it reads the rows of Orders. The delete command
                // reads no rows, so its catalogue query has to be the one that fails.
                engine_->failStatementsContaining(command == Command::Insert ? "[Orders]" : "sys",
                                                  "Operation canceled");
            }
            EXPECT_THROW(run(command, list, target), CommandStopped);
            // The engine is shared by all rounds, and a failure left in place would also hit the
            // next command.
            engine_->clearFailures();
            EXPECT_EQ(ReadBytes(target), "the script of yesterday\r\n");
            EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"kept.sql"});
            EXPECT_TRUE(messages_.messages.empty());
        }
    }
}

TEST_F(ScriptExportTest, DeleteScriptHasOneLinePerNameAndSkipsOnlyExactSeparators) {
    const fs::path target = dir_.path() / "delete.sql";
    // Longer than some of the new lines, so that old text left behind by writing over the file in
    // place would show up.
    WriteBytes(target, "old content that is longer than the new one\r\n");
    // None of these names is in the fixture, yet all are scripted: the delete command doesn't need
    // a table to exist. A repeated name gives a repeated line, an empty one gives "delete from
    // []", and a separator with a blank added or its first character missing counts as a name.
    // Only the exact separator gives no line.
    const std::vector<std::string> list = {
        "A", Separator, "a]b", "A", "", Separator + " ", Separator.substr(1), "中文表",
    };
    run(Command::Delete, list, target);

    EXPECT_EQ(ReadBytes(target),
              "delete from [A]\r\n"
              "delete from [a]]b]\r\n"
              "delete from [A]\r\n"
              "delete from []\r\n"
              "delete from [" +
                  Separator + " ]\r\n" + "delete from [" + Separator.substr(1) + "]\r\n" +
                  "delete from [中文表]\r\n");
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"delete.sql"});
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{success(Command::Delete, "delete.sql")});
    // The label is set for each list entry, the skipped separator too: with the clearing at the
    // start that makes 1 + 8 = 9 texts.
    std::vector<std::string> texts{""};
    for (const std::string& line : list) {
        texts.push_back(progressText(Command::Delete, line));
    }
    EXPECT_EQ(progress_.texts(), texts);
    EXPECT_FALSE(progress_.visible);
}

TEST_F(ScriptExportTest, CancellingTheDialogDoesNothing) {
    for (const Command command : {Command::Insert, Command::Delete}) {
        // "Missing" would make an insert run fail with a message, so this list would betray any
        // work done after the dialog was cancelled.
        run(command, {"Orders", Separator, "Missing"}, std::nullopt);
        EXPECT_EQ(asked_, std::vector<fs::path>{programDir_});
    }
    EXPECT_TRUE(progress_.calls.empty());
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_TRUE(Entries(dir_.path()).empty());
    // The dialog comes before the first query, so a cancelled command doesn't touch the server.
    EXPECT_TRUE(engine_->statementLog().empty());
}

TEST_F(ScriptExportTest, ListWithoutTablesGivesAZeroByteFile) {
    // Separators alone write nothing: an empty list and a list of two separators must give the
    // same file.
    const std::vector<std::vector<std::string>> lists = {{}, {Separator, Separator}};
    for (const Command command : {Command::Insert, Command::Delete}) {
        for (const std::vector<std::string>& list : lists) {
            const fs::path target = dir_.path() / "empty.sql";
            // The old content makes sure that the size of 0 comes from replacing the file, and not
            // from a target left alone.
            WriteBytes(target, "old\r\n");
            messages_.clear();
            run(command, list, target);
            EXPECT_TRUE(fs::exists(target));
            EXPECT_EQ(fs::file_size(target), 0u);
            EXPECT_EQ(messages_.texts(), std::vector<std::string>{success(command, "empty.sql")});
        }
    }
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"empty.sql"});
}

TEST_F(ScriptExportTest, ChosenNameIsUsedExactlyAndTheMessageNamesOnlyTheFile) {
    const fs::path folder = dir_.path() / "sub folder";
    fs::create_directory(folder);
    for (const Command command : {Command::Insert, Command::Delete}) {
        // Neither name ends in ".sql", and one has no extension at all: nothing may be added to
        // what the user chose. PathFromUtf8 keeps the Chinese characters intact where the narrow
        // encoding of the platform isn't UTF-8.
        const std::string name = command == Command::Insert ? "数据脚本" : "删除.txt";
        messages_.clear();
        run(command, {"Plain"}, folder / PathFromUtf8(name));
        EXPECT_TRUE(fs::is_regular_file(folder / PathFromUtf8(name))) << name;
        EXPECT_EQ(messages_.texts(), std::vector<std::string>{success(command, name)});
    }
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"删除.txt", "数据脚本"}));
    EXPECT_EQ(ReadBytes(folder / PathFromUtf8("删除.txt")), "delete from [Plain]\r\n");
}

TEST_F(ScriptExportTest, FailingTableLeavesTheTargetAsItWasAndTheLabelOnThatTable) {
    // In the first two cases Orders has already been scripted when "Missing" fails, so its lines
    // must be thrown away as well. In the third, the empty entry isn't a separator and is looked
    // up as a table; the delete command would write "delete from []" for it.
    const struct {
        const char* name;
        std::vector<std::string> list;
        std::string failingLine;
        bool targetExists;
    } cases[] = {
        {"missing table, no old file",
         {"Orders", Separator, "Missing", Separator, "Plain"},
         "Missing",
         false},
        {"missing table, old file kept",
         {"Orders", Separator, "Missing", Separator, "Plain"},
         "Missing",
         true},
        {"blank line taken as a table name", {"Plain", Separator, ""}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that the case without an old file starts from an empty one.
        TempDir folder;
        const fs::path target = folder.path() / "out.sql";
        if (c.targetExists) {
            WriteBytes(target, "old\r\n");
        }
        progress_ = RecordingProgressSink();
        messages_.clear();
        run(Command::Insert, c.list, target);

        EXPECT_EQ(messages_.messages, (std::vector<RecordedMessage>{
                                          {MessageKind::Information, failure(Command::Insert)},
                                      }));
        EXPECT_TRUE(progress_.visible);
        EXPECT_EQ(progress_.text, progressText(Command::Insert, c.failingLine));
        // A window that was hidden and shown again would also be visible at the end, so the calls
        // are counted too.
        EXPECT_EQ(progress_.count(ProgressCallKind::Hide), 0u);
        if (c.targetExists) {
            EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"out.sql"});
            EXPECT_EQ(ReadBytes(target), "old\r\n");
        } else {
            EXPECT_TRUE(Entries(folder.path()).empty());
        }
    }
}

TEST_F(ScriptExportTest, LostConnectionMidTableWritesNoFile) {
    const fs::path target = dir_.path() / "out.sql";
    engine_->loseConnectionAfterRows(4);
    run(Command::Insert, {"Orders", Separator, "Plain"}, target);
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{failure(Command::Insert)});
    // The label still names the table being read when the connection went; Plain was never
    // started.
    EXPECT_EQ(progress_.text, progressText(Command::Insert, "Orders"));
    EXPECT_TRUE(Entries(dir_.path()).empty());
}

TEST_F(ScriptExportTest, UnwritableTargetGivesTheFailureMessage) {
    fs::create_directory(dir_.path() / "a folder");
    // The first target lies in a folder that doesn't exist, and the second is itself a folder. The
    // checks after the loop show that the missing folder isn't created and that nothing is left
    // inside the existing one.
    const fs::path targets[] = {dir_.path() / "missing" / "out.sql", dir_.path() / "a folder"};
    for (const Command command : {Command::Insert, Command::Delete}) {
        for (const fs::path& target : targets) {
            SCOPED_TRACE(target.string());
            messages_.clear();
            progress_ = RecordingProgressSink();
            run(command, {"Plain"}, target);
            EXPECT_EQ(messages_.messages, (std::vector<RecordedMessage>{
                                              {MessageKind::Information, failure(command)},
                                          }));
            EXPECT_TRUE(progress_.visible);
        }
    }
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"a folder"});
    EXPECT_TRUE(Entries(dir_.path() / "a folder").empty());
}

// The scripts of a database whose tables sit mostly outside dbo.
class SchemaExportTest : public ::testing::Test {
protected:
    // No connection string is set here, so each test has to call connect() with its database
    // before run().
    SchemaExportTest() : engine_(LoadFixture(SchemasFixtureJson)), dm_(*engine_) {}

    void connect(const std::string& database) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "pw", database));
    }
    void run(Command command, const std::vector<std::string>& list, const fs::path& target) {
        FixedFileChooser chooser(target);
        // A new sink for each run, which the tests of this class can't inspect; they check
        // messages, files and statements.
        RecordingProgressSink progress;
        if (command == Command::Insert) {
            ExportInsertScript(list, dm_, chooser, progress, messages_, dir_.path());
        } else {
            ExportDeleteScript(list, dm_, chooser, progress, messages_, dir_.path());
        }
    }
    TempDir dir_;
    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
    RecordingMessageSink messages_;
};

TEST_F(SchemaExportTest, TablesOutsideDboAreQualifiedInEveryQueryAndLine) {
    connect("Shop");
    const fs::path target = dir_.path() / "out.sql";
    run(Command::Insert, SchemasShopInsertOrder, target);
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{"数据已成功导出到脚本文件out.sql"});
    EXPECT_EQ(ReadBytes(target), SchemasShopInsertScript);
    // One catalogue query for all names and columns; then each table's rows, named as in its
    // lines.
    std::vector<std::string> expected = {std::string(statements::UserTableColumns)};
    // Customers is in dbo and stays unqualified. In a quoted name only "]" is doubled, while dots
    // and blanks stay: schema "x] .y" with table "a.b] c" gives [x]] .y].[a.b]] c]. The order is
    // that of the rows being read, so it has to follow SchemasShopInsertOrder.
    for (const char* table :
         {"[Customers]", "[Person].[Address]", "[Person].[Person]", "[Sales].[Orders]",
          "[x]] .y].[a.b]] c]", "[Production].[Empty]", "[Sales].[Order Lines]"}) {
        expected.push_back("select * from " + std::string(table) + "\r\n");
    }
    EXPECT_EQ(engine_->statementLog(), expected);

    // Cleared so that the log checked below holds the delete run alone: one query for the schemas
    // and no reading of rows.
    engine_->clearStatementLog();
    messages_.clear();
    run(Command::Delete, SchemasShopDeleteOrder, target);
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{"删除脚本已成功导出到脚本文件out.sql"});
    EXPECT_EQ(ReadBytes(target), SchemasShopDeleteScript);
    EXPECT_EQ(engine_->statementLog(),
              std::vector<std::string>{std::string(statements::UserTableSchemas)});
}

TEST_F(SchemaExportTest, NameSharedBySchemasFailsBothScriptsWithItsReason) {
    connect("Twins");
    // The server takes names with letter case and trailing blanks ignored; so does the check.
    // The reason names the table as the list has it.
    const struct {
        std::string shared;
        std::string reason;
    } cases[] = {{"Item", TwinsItemReason},
                 {"ITEM ", "表名“ITEM ”在多个架构中都有：[dbo]、[Sales]"}};
    for (const auto& [shared, reason] : cases) {
        for (const Command command : {Command::Insert, Command::Delete}) {
            SCOPED_TRACE(shared);
            const fs::path target = dir_.path() / "out.sql";
            WriteBytes(target, "old\r\n");
            messages_.clear();
            engine_->clearStatementLog();
            // Parent is a good table before the shared name, and Basket comes after it, so the log
            // shows how far each command got.
            run(command, {"Parent", Separator, shared, "Basket"}, target);

            // An ASSERT, because the lines below index the first message.
            ASSERT_EQ(messages_.messages.size(), 1u);
            EXPECT_EQ(messages_.messages[0],
                      (RecordedMessage{MessageKind::Information, failure(command)}));
            // The text shown is the general one for the command; the reason travels in the detail.
            EXPECT_EQ(messages_.messages[0].detail, reason);
            EXPECT_EQ(ReadBytes(target), "old\r\n");
            EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"out.sql"});
            // The run ended at the shared name: no row of either Item was read.
            std::vector<std::string> expected = {std::string(statements::UserTableSchemas)};
            // The insert command has read Parent by the time it meets the shared name. The delete
            // command needs no rows, so its log has the catalogue query alone.
            if (command == Command::Insert) {
                expected = {std::string(statements::UserTableColumns),
                            "select * from [Parent]\r\n"};
            }
            EXPECT_EQ(engine_->statementLog(), expected);
        }
    }
}

TEST_F(SchemaExportTest, FailingCatalogueQueryFailsTheRunWithItsCause) {
    connect("Shop");
    // Both commands name sys.schemas in their catalogue query, so this one failure serves both
    // rounds and isn't cleared between them.
    engine_->failStatementsContaining("sys.schemas", "Timeout expired");
    for (const Command command : {Command::Insert, Command::Delete}) {
        messages_.clear();
        run(command, {"Customers"}, dir_.path() / "out.sql");
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0].text, failure(command));
        EXPECT_EQ(messages_.messages[0].detail, "Timeout expired");
    }
    EXPECT_TRUE(Entries(dir_.path()).empty());
}

}  // namespace
}  // namespace ds
