// Reading an input file on Windows: a device name (NUL, CON, "\\.\" paths) is refused before
// anything is opened, a folder or anything but a file on a disk after, and the size is bounded.
#include "InputFile.h"

#include <windows.h>

#include <algorithm>

#include "LineFile.h"
#include "Utf8Path.h"
#include "WindowsPaths.h"

namespace ds {

namespace {

[[noreturn]] void CannotOpen(const std::filesystem::path& path, DWORD error) {
    throw FileError("Cannot open file " + PathToUtf8(path), static_cast<int>(error));
}

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& reason) {
    throw FileError::withReason("Cannot open file " + PathToUtf8(path),
                                PathToUtf8(path) + " " + reason);
}

std::string TooLarge(std::size_t limit) {
    return "is larger than " + std::to_string(limit >> 20) + " MiB";
}

enum class ReadOutcome { Read, TooLarge, Failed };

// Reads `handle` to its end into `bytes`, expecting about `expected` bytes and at most `limit`;
// a pipe whose writer has closed it ends there. Failed leaves the thread's last error as the
// read left it.
ReadOutcome ReadAll(HANDLE handle, std::size_t expected, std::size_t limit, std::string& bytes) {
    // Up to one byte past the limit, for a file that grows while it is read.
    bytes.assign(std::min(std::max<std::size_t>(expected + 1, 4096), limit + 1), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > limit) {
                return ReadOutcome::TooLarge;
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        DWORD got = 0;
        if (!::ReadFile(handle, bytes.data() + used, static_cast<DWORD>(bytes.size() - used), &got,
                        nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) {
                break;
            }
            return ReadOutcome::Failed;
        }
        if (got == 0) {
            break;
        }
        used += got;
    }
    bytes.resize(used);
    return ReadOutcome::Read;
}

}  // namespace

std::string ReadInputFile(const std::filesystem::path& path, std::size_t limit) {
    if (NamesADevice(path)) {
        Refuse(path, "is not a regular file");
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Refuse(path, "is not a regular file");
    }
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        CannotOpen(path, ::GetLastError());
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { ::CloseHandle(handle); }
    } closer{handle};
    if (!IsDiskFile(handle)) {
        Refuse(path, "is not a regular file");
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
        CannotOpen(path, ::GetLastError());
    }
    if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        Refuse(path, TooLarge(limit));
    }
    std::string bytes;
    switch (ReadAll(handle, static_cast<std::size_t>(size.QuadPart), limit, bytes)) {
        case ReadOutcome::Read:
            return bytes;
        case ReadOutcome::TooLarge:
            Refuse(path, TooLarge(limit));
        case ReadOutcome::Failed:
            break;
    }
    CannotOpen(path, ::GetLastError());
}

std::string ReadStandardInput(std::size_t limit) {
    std::string bytes;
    switch (ReadAll(::GetStdHandle(STD_INPUT_HANDLE), 0, limit, bytes)) {
        case ReadOutcome::Read:
            return bytes;
        case ReadOutcome::TooLarge:
            throw FileError::withReason("Cannot read standard input",
                                        "standard input " + TooLarge(limit));
        case ReadOutcome::Failed:
            break;
    }
    throw FileError("Cannot read standard input", static_cast<int>(::GetLastError()));
}

}  // namespace ds
