// A folder written whole before it takes its place: nothing of it shows before the commit, an
// earlier folder of the same writer is replaced in one step, keeping its permissions, a folder
// holding anything else is refused, a symbolic link is followed, and what a killed run left is
// removed by the next.
#include "AtomicFolder.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "LineFile.h"

namespace ds {
namespace {

using testing::FolderEntries;
using testing::ModeOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Names = std::vector<std::string>;

bool Ours(const std::string& name) {
    return name.ends_with(".sql");
}

TEST(AtomicFolder, AppearsOrReplacesTheOldOneOnlyAtCommit) {
    TempFolder folder;
    const auto target = folder / "out";
    {
        AtomicFolder written(target, Ours);
        WriteBytes(written.path() / "a.sql", "a\r\n");
        EXPECT_FALSE(std::filesystem::exists(target)) << "nothing before the commit";
        written.commit();
    }
    EXPECT_EQ(FolderEntries(target), Names{"a.sql"});
    ASSERT_EQ(::chmod(target.c_str(), 0750), 0);
    {
        AtomicFolder again(target, Ours);
        WriteBytes(again.path() / "b.sql", "b\r\n");
        EXPECT_EQ(FolderEntries(target), Names{"a.sql"}) << "the old one until the commit";
        again.commit();
    }
    EXPECT_EQ(FolderEntries(target), Names{"b.sql"});
    EXPECT_EQ(ModeOf(target), 0750u);
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out"}) << "no temporary folder left";
    {
        AtomicFolder abandoned(target, Ours);
        WriteBytes(abandoned.path() / "c.sql", "c\r\n");
    }
    EXPECT_EQ(FolderEntries(target), Names{"b.sql"});
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out"});
}

TEST(AtomicFolder, RefusesWhatItDidNotWriteAndFollowsALink) {
    TempFolder folder;
    const auto target = folder / "out";
    std::filesystem::create_directory(target);
    WriteBytes(target / "a.sql", "a\r\n");
    WriteBytes(target / "notes.txt", "mine");
    try {
        AtomicFolder refused(target, Ours);
        ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create folder " + target.string());
        EXPECT_NE(e.systemReason().find("holds notes.txt"), std::string::npos) << e.systemReason();
    }
    WriteBytes(folder / "file", "x");
    EXPECT_THROW(AtomicFolder(folder / "file", Ours), FileError);
    EXPECT_EQ(FolderEntries(folder.path()), (Names{"file", "out"}));

    // Through a link, the folder it names is replaced; the link stays.
    std::filesystem::remove(target / "notes.txt");
    std::filesystem::create_directory_symlink("out", folder / "link");
    AtomicFolder linked(folder / "link", Ours);
    WriteBytes(linked.path() / "new.sql", "n\r\n");
    linked.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(FolderEntries(target), Names{"new.sql"});
}

// A file of the user's that comes into the old folder while the new one is written: the commit
// refuses, the old folder keeps everything and the new one is gone.
TEST(AtomicFolder, AFileThatCameMeanwhileKeepsTheOldFolder) {
    TempFolder folder;
    const auto target = folder / "out";
    std::filesystem::create_directory(target);
    WriteBytes(target / "a.sql", "a\r\n");
    {
        AtomicFolder written(target, Ours);
        WriteBytes(written.path() / "b.sql", "b\r\n");
        WriteBytes(target / "notes.txt", "mine");
        try {
            written.commit();
            ADD_FAILURE() << "committed";
        } catch (const FileError& e) {
            EXPECT_NE(e.systemReason().find("holds notes.txt"), std::string::npos)
                << e.systemReason();
        }
    }
    EXPECT_EQ(FolderEntries(target), (Names{"a.sql", "notes.txt"}));
    EXPECT_EQ(ReadBytes(target / "notes.txt"), "mine");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out"});
}

TEST(AtomicFolder, RemovesTheTemporaryFoldersThatAKilledRunLeft) {
    TempFolder folder;
    const auto target = folder / "out";
    const auto leftover = folder / ".out.datascript-0123456789ab.tmp";
    const auto living = folder / ".out.datascript-ba9876543210.tmp";
    std::filesystem::create_directory(leftover);
    WriteBytes(leftover / "x.sql", "x");
    std::filesystem::create_directory(living);
    const int held = ::open(living.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0) << "a writer that still lives";
    AtomicFolder written(target, Ours);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(living));
    ::close(held);
}

}  // namespace
}  // namespace ds
