// OLE DB-style connection strings ("Provider=SQLOLEDB.1;Data Source=srv;..."), parsed in one place
// so that every engine connects from the same reading.
//
// Syntax: entries separated by ";"; each entry is key "=" value. Keys are matched without regard
// to letter case or surrounding blanks; "==" inside a key stands for one "=". A value is trimmed
// unless it is quoted with "..." or '...', inside which that quote is written twice. Empty entries
// are skipped. When a key occurs twice the last one counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

class ConnectionString {
public:
    struct Entry {
        std::string key;    // as written, trimmed
        std::string value;  // unquoted
    };

    // Throws DatabaseError for text that does not parse (an unterminated quote, text after a
    // closing quote, an entry without "=").
    static ConnectionString parse(std::string_view text);

    const std::vector<Entry>& entries() const { return entries_; }

    // The value of the last entry whose key equals `key` ignoring ASCII letter case.
    std::optional<std::string> value(std::string_view key) const;

    // Quotes a value the OLE DB way when it needs it (";", a quote, leading or trailing blanks,
    // or a leading "="); other values are returned unchanged.
    static std::string quoteValue(std::string_view value);

private:
    std::vector<Entry> entries_;
};

}  // namespace ds
