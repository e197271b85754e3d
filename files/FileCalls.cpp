/*
 * Passes each call straight on to the system, the C library or the project's own helpers, adding
 * no retry or check, so results and errno reach the caller unchanged.
 */
#include "FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "FileRangeCopy.h"
#include "PosixFile.h"

namespace ds::file_calls {

// O_EXCL makes an existing name fail with EEXIST, even a dangling link.
int CreateExclusive(const char* path, mode_t mode) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

int SetMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

ssize_t Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

bool CopyRange(int from, std::uint64_t offset, std::uint64_t size, int to) {
    return CopyFileRange(from, offset, size, to);
}

int Sync(int fd) {
    return ::fsync(fd);
}

int Rename(const char* from, const char* to) {
    return std::rename(from, to);
}

int MakeTemporary(char* pattern) {
    return ::mkostemp(pattern, O_CLOEXEC);
}

int Link(const char* from, const char* to) {
    return ::link(from, to);
}

// The ds:: is needed: a bare WriteAt would find this function and recurse.
ssize_t WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    return ds::WriteAt(fd, data, size, offset);
}

ssize_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    return ds::ReadAt(fd, out, size, offset);
}

}  // namespace ds::file_calls
