// A file descriptor with one owner, and whole reads and writes that retry when interrupted. On
// Windows the descriptors are the C runtime's, each over a file handle
// (windows/WindowsFile.cpp), and failures leave the Win32 error (LastSystemError).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace ds {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    // Closes quietly.
    ~UniqueFd();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports whether that succeeded.
    bool close() noexcept;

private:
    int fd_;
};

// Writes all `size` bytes; false on failure (errno tells why).
bool WriteFully(int fd, const void* data, std::size_t size) noexcept;
// The same through `write`, a function with the signature of write(2).
bool WriteFullyWith(ssize_t (*write)(int, const void*, std::size_t), int fd, const void* data,
                    std::size_t size) noexcept;
// Reads exactly `size` bytes; false on failure or when the file ends first.
bool ReadFully(int fd, void* out, std::size_t size) noexcept;

// Writes and reads at a position of the file, as pwrite and pread: the bytes moved, 0 at the
// end of the file, -1 on failure.
ssize_t WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept;
ssize_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) noexcept;

// A new file in `folder`, open for reading and writing, that no other process can open and that
// vanishes when closed, also when the program is killed: an unnamed file where the file system
// can make one, else a named one removed at once (on Windows, deleted on close). -1 on failure.
int CreateUnnamedFile(const std::filesystem::path& folder) noexcept;

// Empties the file, giving its space back to the system: 0, or -1 on failure.
int TruncateFile(int fd) noexcept;

}  // namespace ds
