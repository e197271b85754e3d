// Replacing a file on Windows. The temporary file is made beside the file that is replaced (the
// final path of an existing target, so that a symbolic link is followed to its file), shared
// with no one while it is written, so that no other run takes it for a leftover. Once flushed
// (FlushFileBuffers) it is closed and put in place: over an existing file with ReplaceFileW,
// which gives it the replaced file's attributes and security descriptor (ACL, owner) where the
// file system and the user's rights allow; else with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH). Devices (NUL, CON, "\\.\" paths), folders, read-only files and files
// that this user may not write are refused, as a plain write would fail on them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "LineFile.h"
#include "ReplacementFile.h"
#include "TemporaryNames.h"
#include "Utf8Path.h"
#include "WideText.h"
#include "WindowsPaths.h"

namespace ds::replacement {

namespace {

[[noreturn]] void CannotCreate(const std::filesystem::path& target, DWORD error) {
    throw FileError("Cannot create file " + PathToUtf8(target), static_cast<int>(error));
}
[[noreturn]] void Refuse(const std::filesystem::path& target, const std::string& reason) {
    throw FileError::withReason("Cannot create file " + PathToUtf8(target),
                                PathToUtf8(target) + " " + reason);
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The final path of an open file, without the "\\?\" that GetFinalPathNameByHandleW puts before
// a drive letter.
std::filesystem::path FinalPath(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            if (path.starts_with(L"\\\\?\\") && path.size() > 6 && path[5] == L':') {
                path.erase(0, 4);
            }
            return path;
        }
        buffer.resize(length + 1);
    }
}

// Refuses a target that a plain write could not replace either, and gives the file that is
// replaced: the final path of an existing target, else the target itself. `exists` tells which.
std::filesystem::path CheckReplaceable(const std::filesystem::path& target, bool& exists) {
    if (NamesADevice(target)) {
        Refuse(target, "is a device, not a regular file");
    }
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            exists = false;
            return target;
        }
        CannotCreate(target, error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Refuse(target, "is a folder");
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        CannotCreate(target, ERROR_ACCESS_DENIED);  // as a plain write would fail
    }
    // Opened for writing as a plain write would open it, but without changing it.
    const Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        CannotCreate(target, ::GetLastError());
    }
    if (!IsDiskFile(file.get())) {
        Refuse(target, "is a device, a pipe or a console, not a regular file");
    }
    exists = true;
    std::filesystem::path resolved = FinalPath(file.get());
    return resolved.empty() ? target : resolved;
}

// Removes the temporary files of this target that no living writer holds open: a writer shares
// its file with no one, so the deletion of a file in use fails.
void RemoveLeftovers(const std::filesystem::path& folder, const std::string& prefix) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / (Utf8ToWide(prefix) + L"*")).native();
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            IsTemporaryName(WideToUtf8(found.cFileName), prefix)) {
            (void)::DeleteFileW((folder / found.cFileName).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(L".") : folder;
}

}  // namespace

TemporaryFile Create(const std::filesystem::path& target) {
    TemporaryFile file;
    bool exists = false;
    file.resolved = CheckReplaceable(target, exists);
    const std::filesystem::path folder = FolderOf(file.resolved);
    const std::string prefix = TemporaryPrefix(PathToUtf8(file.resolved.filename()));
    RemoveLeftovers(folder, prefix);

    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 64 && file.fd < 0; ++attempt) {
        file.path = folder / PathFromUtf8(TemporaryName(prefix));
        const HANDLE handle = ::CreateFileW(file.path.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS) {
                continue;
            }
            break;
        }
        file.fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (file.fd < 0) {
            ::CloseHandle(handle);
            (void)::DeleteFileW(file.path.c_str());
            error = ERROR_TOO_MANY_OPEN_FILES;
            break;
        }
    }
    if (file.fd < 0) {
        CannotCreate(target, error);
    }
    return file;
}

void StartWriteback(int, std::size_t, std::size_t) noexcept {}

bool PutInPlace(TemporaryFile& file) {
    // The bytes are flushed; the file must be closed before it can take the target's place.
    ::_close(file.fd);
    file.fd = -1;
    const DWORD attributes = ::GetFileAttributesW(file.resolved.c_str());
    BOOL replaced = FALSE;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // ReplaceFileW carries the attributes over itself; set beforehand, they survive where it
        // does not (Wine).
        constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        (void)::SetFileAttributesW(file.path.c_str(), (attributes & Kept) | FILE_ATTRIBUTE_NORMAL);
        replaced = ::ReplaceFileW(file.resolved.c_str(), file.path.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                  nullptr, nullptr);
    } else {
        replaced = ::MoveFileExW(file.path.c_str(), file.resolved.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!replaced) {
        return false;
    }
    file.path.clear();
    return true;
}

void Discard(TemporaryFile& file) noexcept {
    if (file.fd >= 0) {
        ::_close(file.fd);
        file.fd = -1;
    }
    if (!file.path.empty()) {
        const DWORD error = ::GetLastError();
        (void)::DeleteFileW(file.path.c_str());
        ::SetLastError(error);
        file.path.clear();
    }
}

}  // namespace ds::replacement
