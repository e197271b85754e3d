// The replaceable calls of FileCalls.h on Windows, over the handles of C runtime descriptors.
#include "FileCalls.h"

#include <io.h>
#include <windows.h>

#include <algorithm>

#include "FileRangeCopy.h"
#include "PosixFile.h"

namespace ds::file_calls {

namespace {

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

ssize_t Write(int fd, const void* data, std::size_t size) {
    DWORD written = 0;
    if (!::WriteFile(HandleOf(fd), data,
                     static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30)), &written,
                     nullptr)) {
        return -1;
    }
    return static_cast<ssize_t>(written);
}

int Sync(int fd) {
    return ::FlushFileBuffers(HandleOf(fd)) ? 0 : -1;
}

bool CopyRange(int from, std::uint64_t offset, std::uint64_t size, int to) {
    return CopyFileRange(from, offset, size, to);
}

ssize_t WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    return ds::WriteAt(fd, data, size, offset);
}

ssize_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    return ds::ReadAt(fd, out, size, offset);
}

}  // namespace ds::file_calls
