#include "WindowsPaths.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

namespace ds {

namespace {

std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; });
    return text;
}

bool IsReservedName(std::wstring name) {
    // The device is named by what stands before the first dot, trailing blanks ignored.
    name = Upper(name.substr(0, name.find(L'.')));
    while (!name.empty() && (name.back() == L' ' || name.back() == L'.')) {
        name.pop_back();
    }
    static const wchar_t* const Names[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* reserved : Names) {
        if (name == reserved) {
            return true;
        }
    }
    // COM0-9 and LPT0-9, the superscript digits ¹²³ included.
    if (name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT"))) {
        const wchar_t digit = name[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
               digit == L'\u00B3';
    }
    return false;
}

}  // namespace

bool NamesADevice(const std::filesystem::path& path) {
    const std::wstring text = Upper(path.native());
    if (text.starts_with(L"\\\\.\\") || text.starts_with(L"//./") ||
        text.starts_with(L"\\\\?\\GLOBALROOT") || text.starts_with(L"\\??\\")) {
        return true;
    }
    return IsReservedName(path.filename().native());
}

bool IsDiskFile(void* handle) {
    return ::GetFileType(static_cast<HANDLE>(handle)) == FILE_TYPE_DISK;
}

}  // namespace ds
