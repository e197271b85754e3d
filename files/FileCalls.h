// The system calls with which AtomicLineFile makes, writes, syncs and renames its temporary
// file, the key file is made and linked into place, and the spill files of tables read in
// parallel are written and read. They live in a file of their own so that a test can link its
// own definitions in their place and fail any chosen call; the program uses the plain calls of
// FileCalls.cpp.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace ds::file_calls {

// open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode): -1 and errno on failure.
int CreateExclusive(const char* path, mode_t mode);
// fchmod(fd, mode).
int SetMode(int fd, mode_t mode);
// write(fd, data, size).
ssize_t Write(int fd, const void* data, std::size_t size);
// CopyFileRange(from, offset, size, to): bytes of another file appended in the kernel; false
// and errno on failure.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t size, int to);
// fsync(fd).
int Sync(int fd);
// rename(from, to).
int Rename(const char* from, const char* to);
// mkostemp(pattern, O_CLOEXEC): a new file of mode 0600, its name written into `pattern`.
int MakeTemporary(char* pattern);
// link(from, to).
int Link(const char* from, const char* to);
// WriteAt and ReadAt of PosixFile.h (pwrite and pread, or their Windows forms).
ssize_t WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset);
ssize_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset);

}  // namespace ds::file_calls
