// UTF-8 <-> UTF-16LE conversion for the protocol's wide text.
#pragma once

#include <string>
#include <string_view>

namespace ds::tds {

// UTF-16LE bytes of a UTF-8 text. Invalid UTF-8 bytes become U+FFFD.
std::string Utf8ToUtf16(std::string_view utf8);
// UTF-8 text of UTF-16LE bytes (an odd trailing byte is dropped). Unpaired surrogates become
// U+FFFD.
std::string Utf16ToUtf8(std::string_view utf16);
// Number of UTF-16 code units that a UTF-8 text takes.
std::size_t Utf16Units(std::string_view utf8);

}  // namespace ds::tds
