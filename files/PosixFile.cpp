/*
 * Moves bytes through descriptors, repeating reads and positional calls that a signal interrupted.
 * ReadFully loops until the full size has arrived, while WriteAt and ReadAt return after one
 * transfer, which may be shorter than asked. Failed calls leave their reason in errno, so
 * LastSystemError must be called before anything else can overwrite it.
 */
#include "PosixFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "SystemError.h"

namespace ds {

bool WriteFully(int fd, const void* data, std::size_t size) noexcept {
    return WriteFullyWith(::write, fd, data, size);
}

bool ReadFully(int fd, void* out, std::size_t size) noexcept {
    char* p = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t got = ::read(fd, p, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 means the file ended early; read sets no errno for that.
        if (got <= 0) {
            return false;
        }
        p += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

ssize_t WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept {
    for (;;) {
        const ssize_t put = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (put >= 0 || errno != EINTR) {
            return put;
        }
    }
}

ssize_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) noexcept {
    for (;;) {
        const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

int CreateUnnamedFile(const std::filesystem::path& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These three errors are taken as no support for O_TMPFILE and lead to the named file; others,
    // such as ENOSPC, are returned at once.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    try {
        std::string pattern = (folder / ".datascript-spill-XXXXXX").string();
        // mkostemp writes the chosen name over the X's, so the unlink below removes the right
        // file.
        const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (named >= 0) {
            ::unlink(pattern.c_str());
        }
        return named;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so running out of memory becomes an ordinary failure.
        errno = ENOMEM;
        return -1;
    }
}

int TruncateFile(int fd) noexcept {
    return ::ftruncate(fd, 0);
}

int LastSystemError() noexcept {
    return errno;
}

int InputOutputError() noexcept {
    return EIO;
}

std::string SystemErrorText(int error) {
    return std::generic_category().message(error);
}

}  // namespace ds
