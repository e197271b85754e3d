// The descriptor owner and the whole writes through a given write call, alike on every platform
// (the C runtime of Windows has close() too).
#include <unistd.h>

#include <cerrno>

#include "PosixFile.h"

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

}  // namespace ds
