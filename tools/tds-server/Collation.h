// Collations as the wire carries them (five bytes) and the code page of their single-byte text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ds::tds {

struct Collation {
    std::string_view name;
    std::array<std::uint8_t, 5> wire;  // LCID and flags (little endian), then the sort id
    std::string_view charset;          // iconv name of the code page of char/varchar/text
};

// The server's collation when a database names none: SQL Server's default for English setups.
const Collation& DefaultCollation();

// The collation of the given name (letter case ignored), or nullptr when this server does not
// know it.
const Collation* FindCollation(std::string_view name);

// UTF-8 text in the collation's code page. A character the code page cannot hold becomes "?",
// as SQL Server stores it.
std::string EncodeText(const Collation& collation, std::string_view utf8);
// Code page text as UTF-8. Bytes that do not decode become U+FFFD.
std::string DecodeText(const Collation& collation, std::string_view bytes);

}  // namespace ds::tds
