// Copying a range of one file to another descriptor on Windows: through a buffer, read by
// position from the source and written at the target's position by the C runtime, so that a
// failed write leaves errno as CopyFileRange promises.
#include "FileRangeCopy.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "PosixFile.h"

namespace ds {

namespace {

constexpr std::size_t BufferBytes = 256 * 1024;

}  // namespace

bool CopyFileRange(int from, std::uint64_t offset, std::uint64_t size, int to) noexcept {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[BufferBytes]);
    if (!buffer) {
        errno = ENOMEM;
        return false;
    }
    while (size > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, BufferBytes));
        const ssize_t got = ReadAt(from, buffer.get(), want, offset);
        if (got <= 0) {
            errno = EIO;  // a failed read, or the source ended before the range did
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            const int n = ::_write(to, buffer.get() + put, static_cast<unsigned>(got - put));
            if (n <= 0) {
                if (n == 0) {
                    errno = EIO;
                }
                return false;
            }
            put += n;
        }
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace ds
