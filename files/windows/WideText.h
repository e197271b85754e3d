// UTF-8 and the UTF-16 of the wide Windows API, and the text of a Win32 error.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ds {

// Malformed UTF-8 (or a lone surrogate) becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// The system's message for a Win32 error code, in UTF-8, without its line break.
std::string Win32ErrorText(DWORD error);

}  // namespace ds
