#include "FileRangeCopy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace ds {

namespace {

enum class Way { CopyRange, Splice, SendFile, Buffer };

// The kernel calls a descriptor may take, the best first.
Way FirstWay(int to) {
    struct stat status {};
    if (::fstat(to, &status) != 0) {
        return Way::Buffer;
    }
    if (S_ISREG(status.st_mode)) {
        return Way::CopyRange;
    }
    return S_ISFIFO(status.st_mode) ? Way::Splice : Way::SendFile;
}

// Whether a call failed because it cannot serve these descriptors (another file system, an
// O_APPEND target, a file system or kernel without it, a non-blocking pipe), so that the next
// way may: no byte was moved then.
bool Refused(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF || error == EAGAIN || error == ENOTSUP;
}

Way NextWay(Way way) {
    return way == Way::CopyRange || way == Way::Splice ? Way::SendFile : Way::Buffer;
}

constexpr std::size_t BufferBytes = 256 * 1024;
constexpr std::size_t MostPerCall = std::size_t{1} << 30;

// Through this process: read a piece, write it whole.
ssize_t CopyThroughBuffer(int from, off_t& at, int to, std::size_t size,
                          std::unique_ptr<char[]>& buffer) {
    if (!buffer) {
        buffer = std::make_unique_for_overwrite<char[]>(BufferBytes);
    }
    const ssize_t got = ::pread(from, buffer.get(), std::min(size, BufferBytes), at);
    if (got <= 0) {
        return got;
    }
    for (ssize_t put = 0; put < got;) {
        const ssize_t n = ::write(to, buffer.get() + put, static_cast<std::size_t>(got - put));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;  // errno from write; EAGAIN is no refusal here
        }
        put += n;
    }
    at += got;
    return got;
}

}  // namespace

bool CopyFileRange(int from, std::uint64_t offset, std::uint64_t size, int to) noexcept {
    Way way = FirstWay(to);
    auto at = static_cast<off_t>(offset);
    std::unique_ptr<char[]> buffer;
    while (size > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, MostPerCall));
        ssize_t moved = 0;
        switch (way) {
            case Way::CopyRange:
                moved = ::copy_file_range(from, &at, to, nullptr, piece, 0);
                break;
            case Way::Splice:
                moved = ::splice(from, &at, to, nullptr, piece, SPLICE_F_MORE);
                break;
            case Way::SendFile:
                moved = ::sendfile(to, from, &at, piece);
                break;
            case Way::Buffer:
                try {
                    moved = CopyThroughBuffer(from, at, to, piece, buffer);
                } catch (...) {
                    errno = ENOMEM;
                    return false;
                }
                if (moved < 0 && errno == EINTR) {
                    continue;
                }
                if (moved < 0) {
                    return false;
                }
                break;
        }
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (Refused(errno)) {
                way = NextWay(way);
                continue;
            }
            return false;
        }
        if (moved == 0) {
            errno = EIO;  // the source ended before the range did
            return false;
        }
        size -= static_cast<std::uint64_t>(moved);
    }
    return true;
}

}  // namespace ds
