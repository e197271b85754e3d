// Atomic replacement of line files: the target changes only at commit, every failure leaves it as
// it was and removes the temporary file, and big outputs arrive byte for byte.
#include "AtomicFile.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "ExecutableDirectory.h"

namespace ds {
namespace {

using testing::FolderEntries;
using testing::ModeOf;
using testing::ReadBytes;
using testing::RunAsOrdinaryUser;
using testing::TempFolder;
using testing::WriteBytes;
using Names = std::vector<std::string>;

// Passes when the action throws a FileError whose text equals the message exactly. A missing
// exception is recorded as a non-fatal failure, so the caller's later checks still run; another
// exception type is not caught here and fails the whole test.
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
    // Three lines are appended but not committed, so a reader of the target must still see the old
    // content.
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    const Names during = FolderEntries(folder.path());
    // Two entries are the target and the writer's temporary file. Index 0 is the temporary one
    // because '.' sorts before 'o'.
    ASSERT_EQ(during.size(), 2u);
    EXPECT_TRUE(during[0].starts_with(".out.sql.")) << during[0];  // hidden, beside the target

    file.commit();
    // An empty append is a line of its own: "first", "" and "third" give two line ends in a row
    // after "first".
    EXPECT_EQ(ReadBytes(target), "first\r\n\r\nthird\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
}

TEST(AtomicLineFile, UncommittedWriterLeavesNothingBehind) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");
    {
        // The inner scope destroys the writer without a commit, and its destructor has to remove
        // the temporary file before the folder is listed.
        AtomicLineFile file(target);
        file.append("new");
    }
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});

    { AtomicLineFile file(folder / "never.sql"); }
    // With no earlier target, an uncommitted writer must not create one either, not even an empty
    // file.
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
}

TEST(AtomicLineFile, LargeOutputArrivesByteForByte) {
    TempFolder folder;
    const auto target = folder / "big.sql";
    std::string expected;
    {
        AtomicLineFile file(target);
        // The padding runs through 0 to 36 x's, so line lengths keep changing and line ends do not
        // stay aligned with a buffer's end. For i = 40 the line is "INSERT INTO [t] VALUES (40,
        // N'xxx')", as 40 % 37 is 3.
        for (int i = 0; i < 200000; ++i) {
            const std::string line = "INSERT INTO [t] VALUES (" + std::to_string(i) + ", N'" +
                                     std::string(static_cast<std::size_t>(i % 37), 'x') + "')";
            file.append(line);
            expected += line + "\r\n";
        }
        // 3u << 20 is 3145728 bytes handed over in one append. The short line after it shows that
        // a large piece does not overtake, or get overtaken by, its neighbours.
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
        // 5000 lines of 1000 characters plus CR LF come to 5010000 bytes, so the writer is dropped
        // with much output behind it, unlike the one short line of the earlier uncommitted case.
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
        // The umask belongs to the whole process, so it is put back before the check. Creation and
        // commit both run under the mask, and the expected modes are 0644 for 022, 0640 for 027
        // and 0600 for 077.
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
    // The replaced file's mode must win over the umask: under the common umask 022 a new file
    // would get 0644, not 0640.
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

    // Renaming onto the link's own path would replace the link with a plain file. The writer
    // therefore has to work on the file the link leads to, and must leave no temporary file in
    // that file's folder.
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
    // One parent is a regular file and the other does not exist. Both must fail in the
    // constructor, before a line is accepted, with the same message naming the full target; the
    // missing folder is not created on the way.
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
        // Ignoring SIGXFSZ has to come before the limit: its default action kills the process,
        // while an ignored signal lets write() fail with an error the writer can report.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Lowering the soft limit alone leaves the hard limit in place, so the destructor can
        // raise it again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A copy would restore the limit and the handler a second time, possibly while the other
    // object still needs them changed.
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
        // Declared before the writer, so it is destroyed after it and the writer's own cleanup
        // still runs under the limit. The limit holds for the whole process, which is why the
        // scope is kept small.
        FileSizeLimit limit(100000);
        AtomicLineFile file(target);
        ExpectFileError(
            [&] {
                // A line is 38 characters plus CR LF, 40 bytes, so the limit of 100000 is reached
                // after 2500 lines of the 100000. The error may surface in a later append or in
                // the commit, and the action covers both.
                for (int i = 0; i < 100000; ++i) {
                    file.append("a line of the script that will not fit");
                }
                file.commit();
            },
            "Stream write error");
        // Checked while the writer is still alive: the temporary file goes when the failure is
        // reported, not when the destructor runs.
        EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
        // A failure is lasting. Later appends and commits repeat the same error, so a caller that
        // missed the first one cannot commit a script with a gap.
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
        // 21 characters plus CR LF make 23 bytes against a limit of 10. The append itself is
        // expected to succeed, since an exception from it would escape the check below.
        file.append("longer than ten bytes");
        ExpectFileError([&] { file.commit(); }, "Stream write error");
    }
    // There was no target before, so a failed commit must leave the folder empty rather than a
    // shortened out.sql.
    EXPECT_TRUE(FolderEntries(folder.path()).empty());
}

TEST(AtomicLineFile, DanglingLinkGetsItsFileCreated) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "real");
    const auto link = folder / "Conn.ini";
    // The link's text is relative, "real/Conn.ini", and has to be resolved from the folder holding
    // the link, not from the current directory. The file it names does not exist until the commit.
    std::filesystem::create_symlink(std::filesystem::path("real") / "Conn.ini", link);
    AtomicLineFile file(link);
    file.append("new");
    file.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(folder / "real" / "Conn.ini"), "new\r\n");
}

// What a plain write could not replace either is refused before anything is created, directly
// or through a symbolic link, and stays what it was.
TEST(AtomicLineFile, RefusesFoldersDevicesPipesAndSockets) {
    TempFolder folder;
    const std::string notRegular = " is a device, a pipe or a socket, not a regular file";
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "socket").string();
    // Strictly less, because strcpy below also writes the terminating zero into the fixed-size
    // sun_path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A device node of its own where this process may make one (root), else the system's.
    const bool ownDevice = ::mknod((folder / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // Either choice is a character device, so the S_IFCHR expected for Conn.ini holds in both
    // cases.
    const std::filesystem::path device = ownDevice ? folder / "device" : "/dev/null";
    std::filesystem::create_symlink(device, folder / "Conn.ini");
    std::filesystem::create_symlink(folder / "folder", folder / "to-folder");

    const struct {
        const char* name;
        std::string reason;
        mode_t kind;
    } cases[] = {
        {"folder", " is a folder", S_IFDIR},    {"pipe", notRegular, S_IFIFO},
        {"socket", notRegular, S_IFSOCK},       {"Conn.ini", notRegular, S_IFCHR},
        {"to-folder", " is a folder", S_IFDIR},
    };
    // Taken after the fixtures are made, so that a temporary file left by one of the refusals
    // shows up as a difference at the end.
    const Names before = FolderEntries(folder.path());
    for (const auto& c : cases) {
        const auto target = folder / c.name;
        try {
            AtomicLineFile file(target);
            ADD_FAILURE() << c.name << " was not refused";
        } catch (const FileError& error) {
            EXPECT_EQ(error.what(), "Cannot create file " + target.string()) << c.name;
            // The reason names the path the caller gave, even for the two links, and not the file
            // they lead to.
            EXPECT_EQ(error.systemReason(), target.string() + c.reason) << c.name;
        }
        struct stat status {};
        // stat follows links, so Conn.ini reports the device's type and to-folder the folder's. A
        // target replaced by a regular file would show S_IFREG here.
        ASSERT_EQ(::stat(target.c_str(), &status), 0) << c.name;
        EXPECT_EQ(status.st_mode & S_IFMT, c.kind) << c.name;
    }
    EXPECT_EQ(FolderEntries(folder.path()), before);
    EXPECT_TRUE(FolderEntries(folder / "folder").empty());
    ::close(listener);
}

TEST(AtomicLineFile, ReadOnlyFileIsNotReplaced) {
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0777);  // the folder itself lets anyone create files
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");
    ::chmod(target.c_str(), 0444);
    if (::geteuid() == 0) {
        // The ordinary user is made the owner, so that the refusal comes from mode 0444 and not
        // from the file being someone else's. A rename needs write permission on the folder alone,
        // which is open here, so the writer has to look at the file's own mode.
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    // The result is empty when the switch of user is not possible; otherwise it holds the error's
    // text, or "" when the action succeeded.
    const auto failure = RunAsOrdinaryUser([&] {
        AtomicLineFile file(target);
        file.append("new");
        file.commit();
    });
    if (!failure) {
        GTEST_SKIP() << "cannot run as an ordinary user here";
    }
    EXPECT_EQ(*failure, "Cannot create file " + target.string());
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(ModeOf(target), 0444u);
    EXPECT_EQ(FolderEntries(folder.path()), Names{"out.sql"});
}

TEST(AtomicLineFile, ReplacedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    TempFolder folder;
    const auto target = folder / "Conn.ini";
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    // Set after the chown, since a change of owner may clear mode bits. 0604 also differs from the
    // 0644 a new file gets under umask 022.
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    AtomicLineFile file(target);
    file.append("new");
    file.commit();
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadBytes(target), "new\r\n");
}

// The mode is kept whole: set-user-ID and set-group-ID bits, and the sticky bit, too.
TEST(AtomicLineFile, ReplacedFileKeepsItsSetIdBits) {
    TempFolder folder;
    for (const mode_t mode : {mode_t{02750}, mode_t{04755}, mode_t{06770}, mode_t{01644}}) {
        const auto target = folder / ("script" + std::to_string(mode));
        WriteBytes(target, "old\r\n");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        // chmod can report success and still drop a bit, for example set-group-ID for a user
        // outside the file's group. The mode is read back so that such a system skips the test
        // instead of failing it.
        if (ModeOf(target) != mode) {
            GTEST_SKIP() << "this file system does not keep mode " << std::oct << mode;
        }
        AtomicLineFile file(target);
        file.append("new");
        file.commit();
        // On Linux a write by an ordinary user clears the set-ID bits, so this holds only if the
        // mode is in force after the last write.
        EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(ReadBytes(target), "new\r\n");
    }
}

// Replacing writes a new file beside the old one and renames it over it. So a file of another
// user that this user may write becomes this user's (its set-user-ID bit, which would now be
// this user's, dropped), and a writable file in a folder where no file may be made is refused.
TEST(AtomicLineFile, AnotherUsersWritableFileBecomesTheWritersOwn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another user";
    }
    TempFolder folder;
    ::chmod(folder.path().c_str(), 0777);
    const auto target = folder / "shared.sql";
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 04666), 0);
    const auto replaced = RunAsOrdinaryUser([&] {
        AtomicLineFile file(target);
        file.append("new");
        file.commit();
    });
    ASSERT_TRUE(replaced) << "cannot run as an ordinary user here";
    EXPECT_EQ(*replaced, "");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    EXPECT_EQ(ReadBytes(target), "new\r\n");

    ::chmod(target.c_str(), 0666);
    ::chmod(folder.path().c_str(), 0555);
    // The file is now the ordinary user's own with mode 0666, so the folder's 0555 is what stands
    // in the way. The old content must survive, as there is no fallback to writing in place.
    const auto refused = RunAsOrdinaryUser([&] {
        AtomicLineFile file(target);
        file.append("newer");
        file.commit();
    });
    ::chmod(folder.path().c_str(), 0755);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, "Cannot create file " + target.string());
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), Names{"shared.sql"});
}

// A writer killed in the middle leaves its temporary file; the next write of the same target
// removes it, but not the file of a writer still at work, nor another target's.
TEST(AtomicLineFile, NextWriteRemovesLeftoversOfKilledWriters) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");
    // SIGKILL ends the child without running destructors, so the temporary file stays as after a
    // real crash.
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicLineFile file(target);
        file.append("never committed");
        ::raise(SIGKILL);
    }
    int status = 0;
    // Waiting makes sure the child is gone, and with it its open files and their locks, before the
    // leftovers are looked at.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const Names left = FolderEntries(folder.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(".out.sql.datascript-") && left[0].ends_with(".tmp"))
        << left[0];

    const std::string busy = ".out.sql.datascript-0123456789ab.tmp";
    WriteBytes(folder / busy, "a writer at work");
    const int busyFd = ::open((folder / busy).c_str(), O_RDONLY);
    // This name has the same form as a real leftover, so the lock is what marks it as in use.
    // flock ties a lock to the open file, so it also holds against another open of the file in
    // this same process.
    ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);
    // Near misses that must stay: another target's temporary file, a name with "x" where the
    // twelve-character part belongs, and one without the datascript part.
    const Names others{".other.sql.datascript-0123456789ab.tmp", ".out.sql.datascript-x.tmp",
                       ".out.sql.keep"};
    for (const auto& name : others) {
        WriteBytes(folder / name, "not this target's");
    }

    AtomicLineFile file(target);
    file.append("new");
    file.commit();
    ::close(busyFd);
    // The killed writer's file is absent from this list, so equality proves it was removed and the
    // others were kept. The list is sorted to match the order of the folder listing.
    Names expected = others;
    expected.push_back(busy);
    expected.push_back("out.sql");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(folder.path()), expected);
    EXPECT_EQ(ReadBytes(target), "new\r\n");
}

TEST(ExecutableDirectory, HoldsTheRunningProgram) {
    const auto folder = ExecutableDirectory();
    EXPECT_TRUE(folder.is_absolute());
    // program_invocation_short_name is the last part of the name the program was started by, so
    // finding that file in the folder shows it is the program's own and not merely the current
    // directory.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / program_invocation_short_name)) << folder;
}

}  // namespace
}  // namespace ds
