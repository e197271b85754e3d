#include "PasswordEntries.h"

#include "AsciiText.h"
#include "SecretKey.h"
#include "WipeBytes.h"

namespace ds {

namespace {

// "Password" and its ODBC name "PWD": the engine connects with either.
bool IsPasswordKey(std::string_view key) {
    const std::string_view name = TrimBlanks(key);
    return SameAscii(name, "password") || SameAscii(name, "pwd");
}

[[noreturn]] void Refuse() {
    throw SecretError("The connection string cannot be read, so its password cannot be protected");
}

}  // namespace

PasswordValue::~PasswordValue() {
    WipeBytes(text.data(), text.size());
}

std::vector<PasswordValue> FindPasswordValues(std::string_view line) {
    std::vector<PasswordValue> found;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && (IsBlank(line[i]) || line[i] == ';')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        std::string key;
        for (;;) {
            if (i >= n || line[i] == ';') {
                Refuse();
            }
            if (line[i] == '=') {
                if (i + 1 < n && line[i + 1] == '=') {
                    key.push_back('=');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            key.push_back(line[i++]);
        }
        while (i < n && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t begin = i;
        std::string value;
        if (i < n && (line[i] == '"' || line[i] == '\'')) {
            const char quote = line[i++];
            for (;;) {
                if (i >= n) {
                    Refuse();
                }
                if (line[i] == quote) {
                    if (i + 1 < n && line[i + 1] == quote) {
                        value.push_back(quote);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(line[i++]);
            }
            const std::size_t end = i;
            while (i < n && IsBlank(line[i])) {
                ++i;
            }
            if (i < n && line[i] != ';') {
                Refuse();
            }
            if (IsPasswordKey(key)) {
                found.emplace_back(begin, end, std::move(value));
            }
        } else {
            while (i < n && line[i] != ';') {
                ++i;
            }
            std::size_t end = i;
            while (end > begin && IsBlank(line[end - 1])) {
                --end;
            }
            if (IsPasswordKey(key)) {
                found.emplace_back(begin, end, std::string(line.substr(begin, end - begin)));
            }
        }
        WipeBytes(value.data(), value.size());
    }
    return found;
}

}  // namespace ds
