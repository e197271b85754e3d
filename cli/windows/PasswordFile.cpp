// The Windows check of a password file: the file's owner must be this user, and each entry of
// its access list that allows reading must be for this user, SYSTEM or the Administrators (as
// OpenSSH for Windows checks private keys). A file without an access list (everyone may read
// it) is refused.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

#include "CliErrors.h"
#include "CliText.h"
#include "PasswordFile.h"
#include "Utf8Path.h"
#include "WideText.h"

namespace ds::cli {

namespace {

constexpr DWORD MaxPasswordFileSize = 64 * 1024;

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& why) {
    throw CommandFailure("--password-file " + PathToUtf8(file) + ": " + why);
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// This process's user.
std::unique_ptr<BYTE[]> CurrentUser() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return nullptr;
    }
    const UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.get(), size, &size)) {
        return nullptr;
    }
    return buffer;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return ::IsWellKnownSid(sid, type) != FALSE;
}

}  // namespace

std::string ReadPasswordFile(const std::filesystem::path& file) {
    const UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_READ | READ_CONTROL,
                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        Refuse(file, Win32ErrorText(::GetLastError()));
    }
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK) {
        Refuse(file, Tr("it is not a regular file"));
    }
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = ::GetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &acl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) {
        Refuse(file, Win32ErrorText(got));
    }
    const std::unique_ptr<void, LocalFreer> descriptorOwner(descriptor);
    const std::unique_ptr<BYTE[]> user = CurrentUser();
    if (!user) {
        Refuse(file, Win32ErrorText(::GetLastError()));
    }
    PSID self = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    if (owner == nullptr || !::EqualSid(owner, self)) {
        Refuse(file, Tr("it belongs to another user; a password file must be your own"));
    }
    if (acl == nullptr) {
        Refuse(file, Tr("it has no access list, so everyone may read it"));
    }
    constexpr ACCESS_MASK Reading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(acl, i, &entry)) {
            Refuse(file, Win32ErrorText(::GetLastError()));
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & Reading) != 0 && !::EqualSid(sid, self) &&
            !IsWellKnown(sid, WinLocalSystemSid) &&
            !IsWellKnown(sid, WinBuiltinAdministratorsSid)) {
            LPWSTR text = nullptr;
            std::string who = Tr("another account");
            if (::ConvertSidToStringSidW(sid, &text)) {
                who = WideToUtf8(text);
                ::LocalFree(text);
            }
            Refuse(file, Tr("others may read it ({0}); let only yourself read it, for example "
                            "with icacls FILE /inheritance:r /grant:r %USERNAME%:R",
                            {who}));
        }
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle.get(), &size)) {
        Refuse(file, Win32ErrorText(::GetLastError()));
    }
    if (size.QuadPart > MaxPasswordFileSize) {
        Refuse(file, Tr("it is larger than 64 KiB"));
    }
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!text.empty() &&
        !::ReadFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) {
        Refuse(file, Win32ErrorText(::GetLastError()));
    }
    text.resize(read);
    return PasswordOfFileText(file, text);
}

}  // namespace ds::cli
