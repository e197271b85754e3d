// Atomic replacement of line files: the target changes only at commit, every failure leaves it as
// it was and removes the temporary file, and big outputs arrive byte for byte.
#include "AtomicFile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "ExecutableDirectory.h"

namespace ds {
namespace {

using testing::FolderEntries;
using testing::ModeOf;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Names = std::vector<std::string>;

void ExpectFileError(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no FileError, expected: " << message;
    } catch (const FileError& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(AtomicLineFile, TargetChangesOnlyAtCommit) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");

    AtomicLineFile file(target);
    file.append("first");
    file.append("");
    file.append("third");
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    const Names during = FolderEntries(folder.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(during[0].starts_with(".out.sql.")) << during[0];  // hidden, beside the target

    file.commit();
    EXPECT_EQ(ReadBytes(target), "first\r\n\r\nthird\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
}

TEST(AtomicLineFile, UncommittedWriterLeavesNothingBehind) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");
    {
        AtomicLineFile file(target);
        file.append("new");
    }
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});

    { AtomicLineFile file(folder / "never.sql"); }
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
}

TEST(AtomicLineFile, LargeOutputArrivesByteForByte) {
    TempFolder folder;
    const auto target = folder / "big.sql";
    std::string expected;
    {
        AtomicLineFile file(target);
        for (int i = 0; i < 200000; ++i) {
            const std::string line = "INSERT INTO [t] VALUES (" + std::to_string(i) + ", N'" +
                                     std::string(static_cast<std::size_t>(i % 37), 'x') + "')";
            file.append(line);
            expected += line + "\r\n";
        }
        const std::string huge(3u << 20, 'h');  // longer than any buffer
        file.append(huge);
        expected += huge + "\r\n";
        file.append("last");
        expected += "last\r\n";
        file.commit();
    }
    EXPECT_EQ(ReadBytes(target), expected);
}

TEST(AtomicLineFile, AbandonedLargeOutputLeavesNothingBehind) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");
    {
        AtomicLineFile file(target);  // several buffers, the last ones still being written
        const std::string line(1000, 'x');
        for (int i = 0; i < 5000; ++i) {
            file.append(line);
        }
    }
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
}

TEST(AtomicLineFile, PermissionsOfAnOrdinaryFileOrOfTheReplacedOne) {
    TempFolder folder;
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        const mode_t old = ::umask(mask);
        const auto target = folder / ("new" + std::to_string(mask));
        AtomicLineFile file(target);
        file.commit();
        ::umask(old);
        EXPECT_EQ(ModeOf(target), 0666u & ~mask) << "umask " << mask;
    }
    const auto existing = folder / "existing";
    WriteBytes(existing, "old\r\n");
    ::chmod(existing.c_str(), 0640);
    AtomicLineFile file(existing);
    file.commit();
    EXPECT_EQ(ModeOf(existing), 0640u);
}

TEST(AtomicLineFile, SymbolicLinkSurvivesAndItsFileIsReplaced) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "real");
    const auto real = folder / "real" / "Conn.ini";
    WriteBytes(real, "old\r\n");
    const auto link = folder / "Conn.ini";
    std::filesystem::create_symlink(real, link);

    AtomicLineFile file(link);
    file.append("new");
    file.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "new\r\n");
    EXPECT_EQ(FolderEntries(folder / "real"), Names{"Conn.ini"});
}

TEST(AtomicLineFile, CannotCreateInAFolderThatIsNone) {
    TempFolder folder;
    WriteBytes(folder / "plain", "a file, not a folder");
    for (const auto& target : {folder / "plain" / "out.sql", folder / "missing" / "out.sql"}) {
        ExpectFileError([&] { AtomicLineFile file(target); },
                        "Cannot create file " + target.string());
    }
    EXPECT_EQ(FolderEntries(folder.path()), Names{"plain"});
}

// The file-size limit makes write() stop short and then fail, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};

TEST(AtomicLineFile, WriteFailureLeavesTargetAndNoTemporaryFile) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");
    {
        FileSizeLimit limit(100000);
        AtomicLineFile file(target);
        ExpectFileError(
            [&] {
                for (int i = 0; i < 100000; ++i) {
                    file.append("a line of the script that will not fit");
                }
                file.commit();
            },
            "Stream write error");
        EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
        ExpectFileError([&] { file.append("more"); }, "Stream write error");
        ExpectFileError([&] { file.commit(); }, "Stream write error");
    }
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
}

TEST(AtomicLineFile, FailureAtCommitLeavesTargetAndNoTemporaryFile) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    {
        FileSizeLimit limit(10);  // everything fits the buffer: the failure comes at commit
        AtomicLineFile file(target);
        file.append("longer than ten bytes");
        ExpectFileError([&] { file.commit(); }, "Stream write error");
    }
    EXPECT_TRUE(FolderEntries(folder.path()).empty());

    // A target that cannot be replaced: a folder that holds a file.
    std::filesystem::create_directory(target);
    WriteBytes(target / "inside", "kept");
    {
        AtomicLineFile file(target);
        file.append("line");
        ExpectFileError([&] { file.commit(); }, "Cannot create file " + target.string());
    }
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
    EXPECT_EQ(ReadBytes(target / "inside"), "kept");
}

TEST(ExecutableDirectory, HoldsTheRunningProgram) {
    const auto folder = ExecutableDirectory();
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / program_invocation_short_name)) << folder;
}

}  // namespace
}  // namespace ds
