/*
 * Reads a table name from the start of a text in one pass, telling a bracketed name from a bare
 * one by the first character that is not blank. The result's `end` is the position of `stop`
 * itself, or the text's length. A bracketed text that breaks the rules comes back with `problem`
 * filled instead of an exception.
 */
#include "TableArgument.h"

#include <algorithm>

namespace ds::cli {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

TableNameRead ReadTableName(std::string_view text, std::optional<char> stop) {
    TableNameRead read;
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    if (i == text.size() || text[i] != '[') {
        // A bare name, blanks and all.
        read.end = stop ? std::min(text.find(*stop), text.size()) : text.size();
        read.name = std::string(text.substr(0, read.end));
        return read;
    }
    for (++i;; ++i) {
        if (i >= text.size()) {
            read.problem = "the table name " + std::string(text) + " has no closing ]";
            return read;
        }
        // With stop "=", "[a]]b]=x" gives the name "a]b": the doubled bracket adds one, the single
        // one ends the name, and `end` is 6.
        if (text[i] == ']') {
            if (i + 1 < text.size() && text[i + 1] == ']') {
                read.name.push_back(']');
                ++i;
                continue;
            }
            ++i;
            break;
        }
        read.name.push_back(text[i]);
    }
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    if (i < text.size() && !(stop && text[i] == *stop)) {
        read.problem = "the table name " + std::string(text) + " holds text after its closing ]";
        return read;
    }
    if (read.name.empty()) {
        read.problem = "the table name " + std::string(text) + " is empty";
        return read;
    }
    read.end = i;
    return read;
}

}  // namespace ds::cli
