// Every write step of the script export and of the configuration save failed in turn: the k-th
// create, mode change, write, fsync and rename, for every k that the command reaches. Each
// failure must leave the target as it was, no temporary file behind, and show the command's
// message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigFiles.h"
#include "ConfigTestSupport.h"
#include "FaultyFileCalls.h"
#include "LineFile.h"
#include "ScriptExport.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using testing::AllFileSteps;
using testing::FileStep;
using testing::FileStepName;
using testing::FolderEntries;
using testing::ReadBytes;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteBytes;
using Names = std::vector<std::string>;

constexpr const char* Fixture = R"json({
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{
    "name": "Db",
    "tables": [
      {"name": "Orders",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Note", "type": "nvarchar(50)"}],
       "rows": [[1, "It's"], [2, null]]}
    ]
  }]
})json";

const std::string Old = "old\r\n";

class FixedChooser final : public ScriptFileChooser {
public:
    explicit FixedChooser(std::filesystem::path file) : file_(std::move(file)) {}
    std::optional<std::filesystem::path> chooseFile(const std::filesystem::path&) override {
        return file_;
    }

private:
    std::filesystem::path file_;
};

// The calls of each kind that a successful run makes.
std::vector<int> CountedCalls() {
    std::vector<int> counts;
    for (FileStep step : AllFileSteps) {
        counts.push_back(testing::FileCalls(step));
    }
    return counts;
}

std::string Where(FileStep step, int k) {
    return std::string(FileStepName(step)) + " call " + std::to_string(k);
}

struct ExportCase {
    const char* name;
    bool insert;
    std::vector<std::string> list;
    int leastWrites;
};

// A small insert script, a small delete script, and a delete script of several buffers, whose
// writes are made by the writer's helper thread.
std::vector<ExportCase> ExportCases() {
    std::vector<std::string> many;
    for (int i = 0; i < 60000; ++i) {
        many.push_back("a table with a long name number " + std::to_string(i));
    }
    return {{"insert", true, {"Orders", std::string(GroupSeparator)}, 1},
            {"delete", false, {"Orders", "Order Lines"}, 1},
            {"large delete", false, many, 3}};
}

TEST(FaultInjection, EveryFailedStepOfAnExportLeavesTheTargetAsItWas) {
    auto engine = LoadFixture(Fixture);
    TDM dm(*engine);
    dm.ADOConnection1.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    int injected = 0;
    for (const ExportCase& c : ExportCases()) {
        TempFolder folder;
        const auto target = folder / "out.sql";
        const auto run = [&](RecordingMessageSink& messages) {
            FixedChooser chooser(target);
            RecordingProgressSink progress;
            if (c.insert) {
                ExportInsertScript(c.list, dm, chooser, progress, messages, folder.path());
            } else {
                ExportDeleteScript(c.list, dm, chooser, progress, messages, folder.path());
            }
        };
        const std::string failure =
            c.insert ? "导出数据到脚本文件失败" : "导出删除脚本到脚本文件失败";

        WriteBytes(target, Old);
        testing::CountFileCalls();
        RecordingMessageSink counting;
        run(counting);
        ASSERT_EQ(counting.messages.size(), 1u) << c.name;
        ASSERT_NE(counting.messages[0].text, failure) << c.name;
        const std::string written = ReadBytes(target);
        const std::vector<int> counts = CountedCalls();
        EXPECT_GE(counts[static_cast<std::size_t>(FileStep::Write)], c.leastWrites) << c.name;

        for (std::size_t s = 0; s < AllFileSteps.size(); ++s) {
            for (int k = 1; k <= counts[s]; ++k) {
                const FileStep step = AllFileSteps[s];
                WriteBytes(target, Old);
                testing::InjectFault(step, k);
                RecordingMessageSink messages;
                run(messages);
                ASSERT_TRUE(testing::FaultInjected()) << c.name << ", " << Where(step, k);
                ++injected;
                ASSERT_EQ(messages.messages.size(), 1u) << c.name << ", " << Where(step, k);
                EXPECT_EQ(messages.messages[0].kind, MessageKind::Information);
                EXPECT_EQ(messages.messages[0].text, failure) << c.name << ", " << Where(step, k);
                EXPECT_EQ(ReadBytes(target), Old) << c.name << ", " << Where(step, k);
                EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"})
                    << c.name << ", " << Where(step, k);
            }
        }
        // And without a fault the same export writes the whole script again.
        testing::CountFileCalls();
        RecordingMessageSink again;
        run(again);
        EXPECT_EQ(ReadBytes(target), written) << c.name;
    }
    ::testing::Test::RecordProperty("injected_faults", injected);
}

TEST(FaultInjection, EveryFailedStepOfASaveKeepsThatFileAndTheLaterOnes) {
    TempFolder root;
    const ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
    const auto folder = root / "app";
    std::filesystem::create_directory(folder);
    // In the order the save writes them.
    const std::vector<std::string> files{"TablesList.ini", "InsertTablesList.ini",
                                         "DeleteTablesList.ini", "Conn.ini"};
    const auto save = [&](MessageSink& messages) {
        try {
            SaveConfiguration(folder, {"A"}, {"B", std::string(GroupSeparator)}, {"C"},
                              LoginConnectionString("sa", "s3cr3t", "Shop", "srv"), messages);
        } catch (const std::exception& failure) {
            ReportFailure(messages, failure);  // as the save button does
        }
    };
    const auto writeOld = [&] {
        for (const auto& name : files) {
            WriteBytes(folder / name, Old);
        }
    };

    writeOld();
    testing::CountFileCalls();
    RecordingMessageSink counting;
    save(counting);
    ASSERT_EQ(counting.messages.size(), 1u);
    ASSERT_EQ(counting.messages[0].kind, MessageKind::Plain);
    std::vector<std::string> saved;
    for (const auto& name : files) {
        saved.push_back(ReadBytes(folder / name));
    }
    // Each file takes one call of every kind, so the k-th call belongs to the k-th file.
    for (int count : CountedCalls()) {
        ASSERT_EQ(count, static_cast<int>(files.size()));
    }

    int injected = 0;
    for (FileStep step : AllFileSteps) {
        for (int k = 1; k <= static_cast<int>(files.size()); ++k) {
            writeOld();
            testing::InjectFault(step, k);
            RecordingMessageSink messages;
            save(messages);
            ASSERT_TRUE(testing::FaultInjected()) << Where(step, k);
            ++injected;
            const std::string& failing = files[static_cast<std::size_t>(k - 1)];
            const bool namesFile =
                step == FileStep::Create || step == FileStep::SetMode || step == FileStep::Rename;
            const std::string text = namesFile ? "Cannot create file " + (folder / failing).string()
                                               : std::string("Stream write error");
            EXPECT_EQ(messages.messages,
                      (std::vector<RecordedMessage>{{MessageKind::Report, ErrorReportText(text)}}))
                << Where(step, k);
            for (std::size_t i = 0; i < files.size(); ++i) {
                const bool before = static_cast<int>(i) < k - 1;
                EXPECT_EQ(ReadBytes(folder / files[i]), before ? saved[i] : Old)
                    << files[i] << ", " << Where(step, k);
            }
            EXPECT_EQ(FolderEntries(folder), (Names{"Conn.ini", "DeleteTablesList.ini",
                                                    "InsertTablesList.ini", "TablesList.ini"}))
                << Where(step, k);
        }
    }
    ::testing::Test::RecordProperty("injected_faults", injected);
}

}  // namespace
}  // namespace ds
