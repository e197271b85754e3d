/*
 * Rewrites a command text in one pass from left to right, copying quoted runs unchanged and
 * collecting parameter names as it meets them. For example, "a = :Id AND b = ':x'" becomes "a = ?
 * AND b = ':x'" with the single name "Id". A repeated name is listed once per marker, so names and
 * markers stay in step.
 */
#include "ParameterParser.h"

namespace ds {

namespace {

// Bytes from 0x80 up count as name characters, which keeps multi-byte UTF-8 letters whole.
bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           u >= 0x80;
}

// Copies a quoted run starting at text[i] (the opening quote) to `out`; returns the position
// after its closing quote, or the end when it is not closed.
std::size_t CopyQuoted(std::string_view text, std::size_t i, char close, std::string& out) {
    out.push_back(text[i++]);
    while (i < text.size()) {
        const char c = text[i++];
        out.push_back(c);
        if (c == close) {
            // A doubled closing character does not end the run: 'it''s' is copied as one literal.
            if (i < text.size() && text[i] == close) {
                out.push_back(text[i++]);
                continue;
            }
            break;
        }
    }
    return i;
}

}  // namespace

ParsedCommand ParseParameters(std::string_view text) {
    ParsedCommand parsed;
    parsed.text.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            i = CopyQuoted(text, i, c, parsed.text);
        } else if (c == '[') {
            i = CopyQuoted(text, i, ']', parsed.text);
        } else if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            // Tested before the name case, so ":::x" gives ":?" with the name "x".
            parsed.text.push_back(':');
            i += 2;
        } else if (c == ':' && i + 1 < text.size() && IsNameChar(text[i + 1])) {
            std::size_t end = i + 1;
            while (end < text.size() && IsNameChar(text[end])) {
                ++end;
            }
            parsed.names.emplace_back(text.substr(i + 1, end - i - 1));
            parsed.text.push_back('?');
            i = end;
        } else {
            parsed.text.push_back(c);
            ++i;
        }
    }
    return parsed;
}

}  // namespace ds
