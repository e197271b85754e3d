// GB18030 through the system's code page 54936.
#include "Gb18030.h"

#include <windows.h>

#include <climits>
#include <string>

namespace ds {

std::optional<std::string> Gb18030ToUtf8(std::string_view bytes) {
    // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
    if (bytes.empty()) {
        return std::string();
    }
    // The Windows calls take int lengths. The bound also leaves room for the UTF-8 result, at most
    // three bytes per UTF-16 unit.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX / 4)) {
        return std::nullopt;
    }
    constexpr UINT Gb18030 = 54936;
    const int size = static_cast<int>(bytes.size());
    // This call only measures. With MB_ERR_INVALID_CHARS, malformed input gives 0 instead of
    // replacement characters.
    const int units =
        ::MultiByteToWideChar(Gb18030, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (units <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(Gb18030, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), units);
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace ds
