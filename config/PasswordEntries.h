// Finds the Password values of a connection-string line, with their byte positions, so that
// they can be replaced while every other byte of the line stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

struct PasswordValue {
    PasswordValue(std::size_t b, std::size_t e, std::string t)
        : begin(b), end(e), text(std::move(t)) {}
    PasswordValue(PasswordValue&&) noexcept = default;
    PasswordValue& operator=(PasswordValue&&) noexcept = default;
    // Overwrites the password text.
    ~PasswordValue();

    std::size_t begin;  // the value as written, a quoted value with its quotes,
    std::size_t end;    // without the blanks around it: [begin, end)
    std::string text;   // the value itself, unquoted
};

// Every entry whose key is "Password" or "PWD" (ASCII letter case and blanks around the key
// ignored), in line order. The line is read the way ConnectionString::parse reads it: entries
// split at ";" outside quoted values, a key ends at its first single "=". Throws SecretError when
// the line does not parse (an entry without "=", an unclosed quote, text after a closing quote), so
// that a password is never left in the clear by a misreading.
std::vector<PasswordValue> FindPasswordValues(std::string_view line);

}  // namespace ds
