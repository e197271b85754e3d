#include "PosixFile.h"

#include <unistd.h>

#include <cerrno>

namespace ds {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    close();
}

bool UniqueFd::close() noexcept {
    if (fd_ < 0) {
        return true;
    }
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
}

bool WriteFully(int fd, const void* data, std::size_t size) noexcept {
    return WriteFullyWith(::write, fd, data, size);
}

bool WriteFullyWith(ssize_t (*write)(int, const void*, std::size_t), int fd, const void* data,
                    std::size_t size) noexcept {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, p, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadFully(int fd, void* out, std::size_t size) noexcept {
    char* p = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t got = ::read(fd, p, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        p += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace ds
