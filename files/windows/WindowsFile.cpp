// The descriptors of PosixFile.h on Windows: C runtime descriptors over file handles, read and
// written with the Win32 calls, so that a failure leaves its Win32 error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "PosixFile.h"
#include "SystemError.h"
#include "WideText.h"

namespace ds {

namespace {

constexpr DWORD MaxTransfer = DWORD{1} << 30;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

bool WriteFully(int fd, const void* data, std::size_t size) noexcept {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(HandleOf(fd), p,
                         static_cast<DWORD>(std::min<std::size_t>(size, MaxTransfer)), &written,
                         nullptr) ||
            written == 0) {
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

bool ReadFully(int fd, void* out, std::size_t size) noexcept {
    char* p = static_cast<char*>(out);
    while (size > 0) {
        DWORD got = 0;
        if (!::ReadFile(HandleOf(fd), p,
                        static_cast<DWORD>(std::min<std::size_t>(size, MaxTransfer)), &got,
                        nullptr) ||
            got == 0) {
            return false;
        }
        p += got;
        size -= got;
    }
    return true;
}

ssize_t WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) noexcept {
    OVERLAPPED position = At(offset);
    DWORD written = 0;
    if (!::WriteFile(HandleOf(fd), data,
                     static_cast<DWORD>(std::min<std::size_t>(size, MaxTransfer)), &written,
                     &position)) {
        return -1;
    }
    return static_cast<ssize_t>(written);
}

ssize_t ReadAt(int fd, void* out, std::size_t size, std::uint64_t offset) noexcept {
    OVERLAPPED position = At(offset);
    DWORD got = 0;
    if (!::ReadFile(HandleOf(fd), out, static_cast<DWORD>(std::min<std::size_t>(size, MaxTransfer)),
                    &got, &position)) {
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<ssize_t>(got);
}

int CreateUnnamedFile(const std::filesystem::path& folder) noexcept {
    try {
        static constexpr char Digits[] = "0123456789abcdef";
        std::random_device device;
        for (int attempt = 0; attempt < 64; ++attempt) {
            std::wstring name = L".datascript-spill-";
            for (int i = 0; i < 12; ++i) {
                name.push_back(static_cast<wchar_t>(Digits[device() & 0xF]));
            }
            const std::wstring path = (folder / (name + L".tmp")).native();
            // Shared with no one, deleted when its last handle closes (the system closes it
            // when the process ends, however it ends).
            const HANDLE handle = ::CreateFileW(
                path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                if (::GetLastError() == ERROR_FILE_EXISTS) {
                    continue;
                }
                return -1;
            }
            const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
            if (fd < 0) {
                ::CloseHandle(handle);
                ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            }
            return fd;
        }
        ::SetLastError(ERROR_FILE_EXISTS);
        return -1;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

int TruncateFile(int fd) noexcept {
    return ::_chsize_s(fd, 0) == 0 ? 0 : -1;
}

int LastSystemError() noexcept {
    return static_cast<int>(::GetLastError());
}

int InputOutputError() noexcept {
    return ERROR_IO_DEVICE;
}

std::string SystemErrorText(int error) {
    return Win32ErrorText(static_cast<DWORD>(error));
}

}  // namespace ds
