// The language of the messages on Windows: Chinese when the user's UI language is Chinese
// (GetUserDefaultUILanguage), from the same catalogue datascript-cli.mo beside the program
// (locale\zh\LC_MESSAGES), read here since Debian's MinGW-w64 has no libintl. A .mo file is a
// table of original and translated strings (GNU gettext's format); this reads its strings once,
// at the start, and never changes them after.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "CliText.h"
#include "ExecutableDirectory.h"
#include "LineFile.h"

namespace ds::cli {

namespace {

// Original -> translation; filled once by UseUserLanguage, read only afterwards.
std::map<std::string, std::string>& Catalogue() {
    static std::map<std::string, std::string> catalogue;
    return catalogue;
}

std::uint32_t Word(const std::string& bytes, std::size_t at, bool swapped) {
    if (at + 4 > bytes.size()) {
        return 0;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    if (swapped) {
        value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
    }
    return value;
}

// The strings of a .mo file; nothing for a file that is not one.
void Read(const std::string& bytes, std::map<std::string, std::string>& into) {
    constexpr std::uint32_t Magic = 0x950412de;
    const bool swapped = Word(bytes, 0, false) != Magic;
    if (Word(bytes, 0, swapped) != Magic) {
        return;
    }
    const std::uint32_t count = Word(bytes, 8, swapped);
    const std::uint32_t originals = Word(bytes, 12, swapped);
    const std::uint32_t translations = Word(bytes, 16, swapped);
    const auto text = [&](std::uint32_t table, std::uint32_t i) -> std::string {
        const std::uint32_t length = Word(bytes, table + 8 * i, swapped);
        const std::uint32_t offset = Word(bytes, table + 8 * i + 4, swapped);
        return offset + static_cast<std::uint64_t>(length) <= bytes.size()
                   ? bytes.substr(offset, length)
                   : std::string();
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string original = text(originals, i);
        if (!original.empty()) {
            into.emplace(std::move(original), text(translations, i));
        }
    }
}

}  // namespace

void UseUserLanguage() {
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) != LANG_CHINESE) {
        return;
    }
    try {
        const std::filesystem::path file =
            ExecutableDirectory() / "locale" / "zh" / "LC_MESSAGES" / "datascript-cli.mo";
        std::ifstream in(file, std::ios::binary);
        Read(std::string(std::istreambuf_iterator<char>(in), {}), Catalogue());
    } catch (const FileError&) {
    }
}

const char* Tr(const char* english) {
    const auto found = Catalogue().find(english);
    return found == Catalogue().end() || found->second.empty() ? english : found->second.c_str();
}

}  // namespace ds::cli
