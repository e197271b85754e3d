#include "LoadSafeText.h"

#include <array>
#include <cstring>

namespace ds {

namespace {

// Removed by the server inside a string constant, together with the backslash before it.
constexpr std::string_view kContinuation = "\\\r\n";

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A letter, digit or "_", or a byte of a non-ASCII character: what lets a word go on.
bool ContinuesWord(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || c == '_' || (c >= '0' && c <= '9') ||
           ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// True when `line` begins with `word` (upper case) in any letter case.
bool BeginsWithWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if ((line[i] & ~0x20) != word[i]) {
            return false;
        }
    }
    return true;
}

// The commands sqlcmd knows without a colon (GO, the batch separator, is one for SSMS too). A word
// counts when nothing that goes on a word follows it; EXIT counts in every form, since sqlcmd
// reads "EXIT(...)" and also takes a line such as "exited" for a malformed EXIT.
bool BeginsWithCommandWord(std::string_view line) {
    if (BeginsWithWord(line, "EXIT")) {
        return true;
    }
    static constexpr std::array<std::string_view, 4> kWords = {"GO", "QUIT", "RESET", "ED"};
    for (const std::string_view word : kWords) {
        if (BeginsWithWord(line, word) &&
            (line.size() == word.size() || !ContinuesWord(line[word.size()]))) {
            return true;
        }
    }
    return false;
}

// The index of the next character after the blanks at `i`.
std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return i;
}

// At the start `i` of a script line inside the value: while the line reads as a command, writes
// its blanks and first character followed by a continuation. Returns where the caller goes on.
std::size_t DisarmLineStart(std::string& out, std::string_view text, std::size_t i) {
    for (;;) {
        const std::size_t first = SkipBlanks(text, i);
        if (!ReadsAsClientCommand(text.substr(first))) {
            return i;
        }
        out.append(text.substr(i, first + 1 - i));
        out.append(kContinuation);
        i = first + 1;
    }
}

}  // namespace

bool HoldsLineBreak(std::string_view text) {
    return std::memchr(text.data(), '\n', text.size()) != nullptr ||
           std::memchr(text.data(), '\r', text.size()) != nullptr;
}

bool ReadsAsClientCommand(std::string_view line) {
    const std::size_t first = SkipBlanks(line, 0);
    std::size_t end = first;
    while (end < line.size() && !IsLineBreak(line[end])) {
        ++end;
    }
    const std::string_view rest = line.substr(first, end - first);
    if (rest.empty()) {
        return false;
    }
    if (rest[0] == ':' || rest.starts_with("!!")) {
        return true;
    }
    return BeginsWithCommandWord(rest);
}

void AppendLoadSafeText(std::string& out, std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i++];
        out.push_back(c);
        switch (c) {
            case '\'':
                out.push_back('\'');
                break;
            case '\\':
                if (i < n &&
                    (text[i] == '\n' || (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n'))) {
                    out.append(kContinuation);
                }
                break;
            case '\r':
                // CR LF is one line break, whose line starts after the LF.
                if (i < n && text[i] == '\n') {
                    break;
                }
                i = DisarmLineStart(out, text, i);
                break;
            case '\n':
                i = DisarmLineStart(out, text, i);
                break;
            default:
                break;
        }
    }
}

}  // namespace ds
