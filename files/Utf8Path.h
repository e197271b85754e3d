// Paths from and to UTF-8 text. All text is UTF-8 here, while a narrow path string means the
// ANSI code page on Windows; these convert by UTF-8 everywhere (on Linux they change nothing).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ds {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace ds
