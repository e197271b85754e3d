// Replaces FileCalls.cpp of the data library in this executable: the same calls, counted, one of
// them failing on request.
#include "FaultyFileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "FileCalls.h"
#include "FileRangeCopy.h"

namespace ds::testing {

namespace {

// Atomic: the writer's helper thread writes too.
std::array<std::atomic<int>, AllFileSteps.size()> calls{};
// Holds the step as its enum number; -1 matches no step, so nothing fails before the first
// InjectFault.
std::atomic<int> failingStep{-1};
std::atomic<int> failingCall{0};
std::atomic<bool> failingLater{false};
std::atomic<bool> injected{false};
// InjectFault does not reset this, so it keeps the mode of the last file made until another Create
// succeeds.
std::atomic<unsigned> createdMode{0};

// Counts a call of `step`; true when this is the one to fail, errno then set to `error`.
bool Fails(FileStep step, int error) {
    const int index = static_cast<int>(step);
    // The enum value is the index, so a step added to FileStep must be added to AllFileSteps too,
    // which sizes the array. The increment returns the new count, so two threads never get the
    // same number.
    const int count = ++calls[static_cast<std::size_t>(index)];
    // With k = 2, call 1 passes, call 2 fails and call 3 passes unless failingLater is set. The
    // test for failingCall > 0 keeps k = 0 from failing every call when failingLater is set.
    if (failingStep == index && failingCall > 0 &&
        (count == failingCall || (failingLater && count > failingCall))) {
        injected = true;
        errno = error;
        return true;
    }
    return false;
}

}  // namespace

std::string_view FileStepName(FileStep step) {
    switch (step) {
        case FileStep::Create:
            return "create";
        case FileStep::SetMode:
            return "set mode";
        case FileStep::Write:
            return "write";
        case FileStep::Sync:
            return "fsync";
        case FileStep::Rename:
            return "rename";
        case FileStep::MakeTemporary:
            return "mkostemp";
        case FileStep::Link:
            return "link";
        case FileStep::WriteAt:
            return "pwrite";
        case FileStep::ReadAt:
            return "pread";
    }
    return "?";
}

void InjectFault(FileStep step, int k, bool andLater) {
    // The counts and settings are stored one by one, so call this while no other thread is making
    // file calls.
    for (auto& count : calls) {
        count = 0;
    }
    injected = false;
    failingStep = static_cast<int>(step);
    failingCall = k;
    failingLater = andLater;
}

void CountFileCalls() {
    // The step is arbitrary here, since k = 0 fails none.
    InjectFault(FileStep::Create, 0);
}

int FileCalls(FileStep step) {
    return calls[static_cast<std::size_t>(step)];
}

bool FaultInjected() {
    return injected;
}

unsigned LastCreatedMode() {
    return createdMode;
}

}  // namespace ds::testing

namespace ds::file_calls {

using testing::FileStep;

int CreateExclusive(const char* path, mode_t mode) {
    if (testing::Fails(FileStep::Create, EACCES)) {
        return -1;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    struct stat status {};
    // The mode is read back because the umask may have cleared bits: 0666 under a umask of 022
    // gives 0644.
    if (fd >= 0 && ::fstat(fd, &status) == 0) {
        // The mask drops the file type: 0100600 becomes 0600.
        testing::createdMode = status.st_mode & 07777;
    }
    return fd;
}

int SetMode(int fd, mode_t mode) {
    if (testing::Fails(FileStep::SetMode, EPERM)) {
        return -1;
    }
    return ::fchmod(fd, mode);
}

ssize_t Write(int fd, const void* data, std::size_t size) {
    // An injected failure comes before the system call, so no byte of this block reaches the file.
    if (testing::Fails(FileStep::Write, ENOSPC)) {
        return -1;
    }
    return ::write(fd, data, size);
}

// A copy of stored lines writes too: it counts, and fails, as a write.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t size, int to) {
    // One call counts once whatever its size: after one Write and one CopyRange the count is 2,
    // and k = 2 fails the copy.
    if (testing::Fails(FileStep::Write, ENOSPC)) {
        return false;
    }
    return CopyFileRange(from, offset, size, to);
}

int Sync(int fd) {
    if (testing::Fails(FileStep::Sync, EIO)) {
        return -1;
    }
    return ::fsync(fd);
}

int Rename(const char* from, const char* to) {
    if (testing::Fails(FileStep::Rename, EIO)) {
        return -1;
    }
    return std::rename(from, to);
}

int MakeTemporary(char* pattern) {
    // An injected failure leaves the pattern as it was; mkostemp itself writes the chosen name
    // into it.
    if (testing::Fails(FileStep::MakeTemporary, EACCES)) {
        return -1;
    }
    return ::mkostemp(pattern, O_CLOEXEC);
}

int Link(const char* from, const char* to) {
    if (testing::Fails(FileStep::Link, EIO)) {
        return -1;
    }
    return ::link(from, to);
}

ssize_t WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    // Counted apart from Write, so a fault set on one never fails the other.
    if (testing::Fails(FileStep::WriteAt, ENOSPC)) {
        return -1;
    }
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

ssize_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    if (testing::Fails(FileStep::ReadAt, EIO)) {
        return -1;
    }
    return ::pread(fd, out, size, static_cast<off_t>(offset));
}

}  // namespace ds::file_calls
