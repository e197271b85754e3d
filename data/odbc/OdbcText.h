// UTF-8 <-> UTF-16 conversions between the tool's text and ODBC's wide text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ds {

// Appends `utf8` as UTF-16 to `out`. Throws DatabaseError when `utf8` is not valid UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate or a value past U+10FFFF).
void AppendUtf16(std::u16string& out, std::string_view utf8);
std::u16string ToUtf16(std::string_view utf8);

enum class Utf16Errors {
    Refuse,   // an unpaired surrogate throws DatabaseError: values must come through unchanged
    Replace,  // an unpaired surrogate becomes U+FFFD: for messages and names
};

// Appends `size` UTF-16 code units as UTF-8 to `out`; surrogate pairs give one character.
void AppendUtf8(std::string& out, const char16_t* text, std::size_t size, Utf16Errors errors);
std::string ToUtf8(std::u16string_view text, Utf16Errors errors = Utf16Errors::Replace);

// The text that an ODBC call wrote into `buffer` (names, messages), as UTF-8: at most
// `reportedLength` units, ending at the first NUL. The driver manager's conversion for drivers
// without a Unicode interface reports lengths in bytes of the driver's text, not in characters.
std::string ReturnedText(std::u16string_view buffer, long reportedLength);

}  // namespace ds
