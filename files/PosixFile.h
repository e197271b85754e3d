// A file descriptor with one owner, and whole reads and writes that retry when interrupted.
#pragma once

#include <sys/types.h>

#include <cstddef>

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

}  // namespace ds
