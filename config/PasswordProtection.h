// The protected form of a password, which only the same user can turn back:
// - on Linux, "ds1:" followed by the URL-safe base64 text (no padding) of a fresh random nonce
//   and the password sealed with crypto_secretbox under the user's key (SecretKey);
// - on Windows, "dpapi1:" followed by the URL-safe base64 text (no padding) of the blob that
//   CryptProtectData makes of the password for the current Windows user (DPAPI).
// Either form holds only letters, digits, "-", "_" and ":", so no ";", "=", quote, blank, line
// break or NUL, and a connection-string line keeps its entries. Each platform reads only its own
// form and refuses the other's with a message that says so.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "SecretKey.h"

namespace ds {

inline constexpr std::string_view KeyFileProtectedPrefix = "ds1:";
inline constexpr std::string_view DpapiProtectedPrefix = "dpapi1:";
#ifdef _WIN32
inline constexpr std::string_view ProtectedPrefix = DpapiProtectedPrefix;
#else
inline constexpr std::string_view ProtectedPrefix = KeyFileProtectedPrefix;
#endif

// Whether a value claims to be in protected form, this platform's or the other's (it starts
// with one of the prefixes).
bool IsProtectedValue(std::string_view value);

// Throws SecretError, with a message that says so, when `value` is in the other platform's
// protected form.
void RefuseOtherPlatformsForm(std::string_view value);

// Seals `password` in this platform's form (under `key` on Linux; on Windows the key carries
// nothing and DPAPI seals for the current user); every call gives a different text. Throws
// SecretError.
std::string ProtectPassword(std::string_view password, const SecretKey& key);

// Opens a protected value. Throws SecretError when the value is not in this platform's protected
// form (a value of the other platform's form is refused by name), does not decode, or was not
// sealed for this user (another key or Windows user, or altered text).
std::string RevealPassword(std::string_view value, const SecretKey& key);

// Gives the key when first asked; it is asked only when a line needs it.
using KeySource = std::function<const SecretKey&()>;

// The line with the value of every Password (or PWD) entry replaced by its protected form. Quoted
// values are protected unquoted; blanks around a value and every other byte of the line are kept.
// Throws SecretError (see FindPasswordValues) and whatever `key` throws.
std::string ProtectConnectionLine(std::string_view line, const KeySource& key);

// The line with every Password value in protected form turned back into the password, quoted
// (ConnectionString::quoteValue) where it needs it; any other value is a plain password and is
// kept as it stands, as is every other byte of the line. Throws SecretError when a protected
// value cannot be turned back; a value in the other platform's form is refused before the key
// is asked for.
std::string RevealConnectionLine(std::string_view line, const KeySource& key);

// Overwrites the bytes of `text` and empties it.
void WipeString(std::string& text);

}  // namespace ds
