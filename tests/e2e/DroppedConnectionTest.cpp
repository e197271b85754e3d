// A connection that the server drops in the middle of the insert script: the failure message,
// and the chosen file as it was (no file, or the old one unchanged), as on the double when its
// connection is lost at the same row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "ScriptExport.h"

namespace ds::e2e {
namespace {

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DroppedConnection : public ServedFixtureTest {
protected:
    // Runs the insert script of Plain, then All Types (whose rows the connection breaks in),
    // into `file` in a folder of its own; returns the messages shown.
    static std::vector<std::string> exportInsert(DataModule& target,
                                                 const std::filesystem::path& file) {
        FixedFileChooser chooser(file);
        RecordingProgressSink progress;
        RecordingMessageSink messages;
        ExportInsertScript({"Plain", "All Types]表"}, target, chooser, progress, messages,
                           file.parent_path());
        return messages.texts();
    }
};

TEST_F(DroppedConnection, FailsTheScriptAndWritesNoFile) {
    serve(EveryTypeFixture(), {"--drop-on-table", "All Types]表:1"});
    if (IsSkipped()) {
        return;
    }
    connectBoth(FixtureUser, FixturePassword, "Types");
    const std::vector<std::string> failed = {"导出数据到脚本文件失败"};

    const auto servedFolder = folder() / "served";
    const auto localFolder = folder() / "local";
    std::filesystem::create_directories(servedFolder);
    std::filesystem::create_directories(localFolder);
    EXPECT_EQ(exportInsert(*dm, servedFolder / "new.sql"), failed);
    // The double loses its connection at the same row: after Plain's two and one of All Types.
    doubleEngine->loseConnectionAfterRows(3);
    EXPECT_EQ(exportInsert(*doubleDm, localFolder / "new.sql"), failed);
    EXPECT_TRUE(FilesIn(servedFolder).empty());
    EXPECT_TRUE(FilesIn(localFolder).empty());
    EXPECT_NE(server().log().find("dropped"), std::string::npos);
}

TEST_F(DroppedConnection, LeavesAnExistingFileAsItWas) {
    serve(EveryTypeFixture(), {"--drop-on-table", "All Types]表:0"});
    if (IsSkipped()) {
        return;
    }
    connectBoth(FixtureUser, FixturePassword, "Types");
    const auto file = folder() / "old.sql";
    {
        std::ofstream out(file, std::ios::binary);
        out << "old script\r\n";
    }
    EXPECT_EQ(exportInsert(*dm, file), std::vector<std::string>{"导出数据到脚本文件失败"});
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "old script\r\n");
    EXPECT_EQ(FilesIn(folder()),
              (std::vector<std::string>{"fixture.json", "old.sql", "server.log"}));

    // The connection is gone for good: the next command fails too, and says so.
    EXPECT_EQ(exportInsert(*dm, folder() / "again.sql"),
              std::vector<std::string>{"导出数据到脚本文件失败"});
}

}  // namespace
}  // namespace ds::e2e
