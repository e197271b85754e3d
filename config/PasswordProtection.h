// The protected form of a password: "ds1:" followed by the URL-safe base64 text (no padding) of
// a fresh random nonce and the password sealed with crypto_secretbox under the user's key. The
// form holds only letters, digits, "-", "_" and ":", so no ";", "=", quote, blank, line break
// or NUL, and a connection-string line keeps its entries.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "SecretKey.h"

namespace ds {

inline constexpr std::string_view ProtectedPrefix = "ds1:";

// Whether a value claims to be in protected form (it starts with the prefix).
bool IsProtectedValue(std::string_view value);

// Seals `password` under `key`; every call gives a different text. Throws SecretError.
std::string ProtectPassword(std::string_view password, const SecretKey& key);

// Opens a protected value. Throws SecretError when the value is not in protected form, does not
// decode, or was not sealed under `key` (another key, or altered text).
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
// value cannot be turned back.
std::string RevealConnectionLine(std::string_view line, const KeySource& key);

// Overwrites the bytes of `text` and empties it.
void WipeString(std::string& text);

}  // namespace ds
