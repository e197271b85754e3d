// Ranges of a file copied by the kernel to every kind of descriptor the scripts go to: a file
// (also one of another file system, and one opened for appending), a pipe and a socket; the
// bytes arrive whole and in place, the source's position stays, and a failure says why. And the
// script file taking stored lines whole between lines given one by one.
#include "FileRangeCopy.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "ConfigTestSupport.h"
#include "PosixFile.h"

namespace ds {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Bytes of every value, more than one pipe's capacity.
std::string Content() {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) {
        bytes.push_back(static_cast<char>(i * 7 % 256));
    }
    return bytes;
}

UniqueFd OpenSource(const std::filesystem::path& file, const std::string& bytes) {
    WriteBytes(file, bytes);
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.valid());
    return fd;
}

// Everything the other end of `fd` gives until it is closed, read on a thread of its own so that
// the writer never waits for a full pipe or socket buffer.
class Drain {
public:
    explicit Drain(int fd)
        : thread_([this, fd] {
              char buffer[65536];
              for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                  bytes_.append(buffer, static_cast<std::size_t>(n));
              }
          }) {}
    std::string finish() {
        thread_.join();
        return bytes_;
    }

private:
    std::string bytes_;
    std::thread thread_;
};

TEST(FileRangeCopy, AppendsTheRangeToAFileAtItsPosition) {
    TempFolder folder;
    const std::string bytes = Content();
    const UniqueFd from = OpenSource(folder / "from", bytes);
    for (const int flags : {O_WRONLY | O_CREAT, O_WRONLY | O_CREAT | O_APPEND}) {
        SCOPED_TRACE((flags & O_APPEND) != 0 ? "appending" : "plain");
        const auto target = folder / "to";
        std::filesystem::remove(target);
        const UniqueFd to(::open(target.c_str(), flags | O_CLOEXEC, 0600));
        ASSERT_EQ(::write(to.get(), "head", 4), 4);
        ASSERT_TRUE(CopyFileRange(from.get(), 1000, 200000, to.get()));
        ASSERT_TRUE(CopyFileRange(from.get(), 0, 10, to.get()));
        ASSERT_EQ(::write(to.get(), "tail", 4), 4);
        EXPECT_EQ(ReadBytes(target),
                  "head" + bytes.substr(1000, 200000) + bytes.substr(0, 10) + "tail");
        EXPECT_EQ(::lseek(from.get(), 0, SEEK_CUR), 0);  // the source's position stays
    }
}

TEST(FileRangeCopy, AppendsTheRangeToAFileOfAnotherFileSystem) {
    if (!std::filesystem::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    TempFolder folder;
    const std::string bytes = Content();
    const auto source = std::filesystem::path("/dev/shm") / (folder.path().filename().string());
    const UniqueFd from = OpenSource(source, bytes);
    const auto target = folder / "to";
    {
        const UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        EXPECT_TRUE(CopyFileRange(from.get(), 5, bytes.size() - 5, to.get()));
    }
    std::filesystem::remove(source);
    EXPECT_EQ(ReadBytes(target), bytes.substr(5));
}

TEST(FileRangeCopy, SendsTheRangeIntoAPipeAndASocket) {
    TempFolder folder;
    const std::string bytes = Content();
    const UniqueFd from = OpenSource(folder / "from", bytes);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    for (int* pair : {ends, sockets}) {
        Drain drain(pair[0]);
        EXPECT_TRUE(CopyFileRange(from.get(), 3, bytes.size() - 3, pair[1]));
        EXPECT_EQ(::write(pair[1], "!", 1), 1);
        ::close(pair[1]);
        EXPECT_EQ(drain.finish(), bytes.substr(3) + "!");
        ::close(pair[0]);
    }
}

TEST(FileRangeCopy, FailuresSayWhy) {
    TempFolder folder;
    const UniqueFd from = OpenSource(folder / "from", "short");
    const UniqueFd to(::open((folder / "to").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // A range past the source's end.
    errno = 0;
    EXPECT_FALSE(CopyFileRange(from.get(), 2, 100, to.get()));
    EXPECT_EQ(errno, EIO);
    // A pipe whose reader is gone; its SIGPIPE, held back on this thread, is taken away.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before), 0);
    errno = 0;
    EXPECT_FALSE(CopyFileRange(from.get(), 0, 5, ends[1]));
    EXPECT_EQ(errno, EPIPE);
    const timespec now{};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(ends[1]);
    // Nothing to copy is no failure.
    EXPECT_TRUE(CopyFileRange(from.get(), 0, 0, to.get()));
}

TEST(AtomicLineFile, TakesStoredLinesWholeBetweenLinesGivenOneByOne) {
    TempFolder folder;
    const std::string stored = "first stored\r\n" + std::string(3 << 20, 'x') + "\r\nlast\r\n";
    const UniqueFd from = OpenSource(folder / "stored", "skip" + stored);
    StoredLines lines;
    lines.fd = from.get();
    lines.offset = 4;
    lines.size = stored.size();
    lines.replay = [](LineSink&) { ADD_FAILURE() << "replayed line by line"; };
    const auto target = folder / "out.sql";
    AtomicLineFile file(target);
    // Enough lines first that the write-behind thread has buffers in hand.
    std::string expected;
    for (int i = 0; i < 50000; ++i) {
        file.append("line " + std::to_string(i));
        expected += "line " + std::to_string(i) + "\r\n";
    }
    file.appendStored(lines);
    file.append("after");
    file.appendStored(lines);
    file.commit();
    EXPECT_EQ(ReadBytes(target), expected + stored + "after\r\n" + stored);
}

TEST(AtomicLineFile, FailedCopyOfStoredLinesLeavesTargetAndNoTemporaryFile) {
    TempFolder folder;
    const auto target = folder / "out.sql";
    WriteBytes(target, "old\r\n");
    const UniqueFd from = OpenSource(folder / "stored", "a\r\n");
    StoredLines lines;
    lines.fd = from.get();
    lines.size = 100;  // more than the file holds
    {
        AtomicLineFile file(target);
        file.append("new");
        try {
            file.appendStored(lines);
            ADD_FAILURE() << "no failure";
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), "Stream write error");
            EXPECT_FALSE(error.systemReason().empty());
        }
        EXPECT_THROW(file.commit(), FileError);
    }
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(testing::FolderEntries(folder.path()),
              (std::vector<std::string>{"out.sql", "stored"}));
}

}  // namespace
}  // namespace ds
