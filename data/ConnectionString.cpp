/*
 * Reads a connection text into an ordered list of key and value entries in one left-to-right pass,
 * and looks values up in that list. parse() throws at the first syntax error, so a caller never
 * gets a partly read result. quoteValue() works in the opposite direction for one value: what it
 * returns, put after "key=", is read back by parse() as the same value.
 */
#include "ConnectionString.h"

#include "AsciiText.h"
#include "DatabaseError.h"

namespace ds {

namespace {

[[noreturn]] void Refuse(const char* why) {
    throw DatabaseError(std::string("The connection string cannot be read: ") + why);
}

}  // namespace

ConnectionString ConnectionString::parse(std::string_view text) {
    ConnectionString result;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && (IsBlank(text[i]) || text[i] == ';')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        // Key, up to the first single "=".
        std::string key;
        // A doubled "=" belongs to the key and the first single one ends it: "a==b=c" gives key
        // "a=b" and value "c". Later "=" signs are part of the value.
        for (;;) {
            if (i >= n || text[i] == ';') {
                Refuse("an entry has no \"=\"");
            }
            if (text[i] == '=') {
                if (i + 1 < n && text[i + 1] == '=') {
                    key.push_back('=');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            key.push_back(text[i++]);
        }
        // Blanks are skipped so that a quote after them is still seen as the opening one; further
        // on in an unquoted value a quote is plain text.
        while (i < n && IsBlank(text[i])) {
            ++i;
        }
        std::string value;
        if (i < n && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i++];
            for (;;) {
                if (i >= n) {
                    Refuse("a quoted value is not closed");
                }
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value.push_back(quote);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(text[i++]);
            }
            while (i < n && IsBlank(text[i])) {
                ++i;
            }
            if (i < n && text[i] != ';') {
                Refuse("text follows a quoted value");
            }
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != ';') {
                ++i;
            }
            value = std::string(TrimBlanks(text.substr(start, i - start)));
        }
        result.entries_.push_back(Entry{std::string(TrimBlanks(key)), std::move(value)});
    }
    return result;
}

std::optional<std::string> ConnectionString::value(std::string_view key) const {
    const std::string_view wanted = TrimBlanks(key);
    // Searching from the back makes the last duplicate win. nullopt means no such key; an entry
    // without text gives an empty string.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (SameAscii(it->key, wanted)) {
            return it->value;
        }
    }
    return std::nullopt;
}

std::string ConnectionString::quoteValue(std::string_view value) {
    // A leading "=" would read as the key's escaped "==".
    const bool needsQuotes = value.find_first_of(";\"'") != std::string_view::npos ||
                             (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                                 value.front() == '='));
    if (!needsQuotes) {
        return std::string(value);
    }
    // Prefers a quote that the value does not hold, so that nothing needs doubling: a"b becomes
    // 'a"b'. Only with both kinds present are the double quotes doubled: a"b'c becomes "a""b'c".
    const char quote = value.find('"') == std::string_view::npos    ? '"'
                       : value.find('\'') == std::string_view::npos ? '\''
                                                                    : '"';
    std::string out(1, quote);
    for (char c : value) {
        out.push_back(c);
        if (c == quote) {
            out.push_back(quote);
        }
    }
    out.push_back(quote);
    return out;
}

}  // namespace ds
