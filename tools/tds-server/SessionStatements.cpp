/*
 * Recognises a text size setting by pattern and answers it with an empty result, leaving other
 * text to the caller.
 */
#include "SessionStatements.h"

#include <regex>
#include <string>

namespace ds::tds {

namespace {

bool Matches(std::string_view text, const char* pattern) {
    static constexpr auto flags = std::regex::icase | std::regex::ECMAScript;
    // The pattern must cover the whole text, so a batch with further statements does not match.
    return std::regex_match(text.begin(), text.end(), std::regex(pattern, flags));
}

}  // namespace

std::optional<StatementResult> AnswerSessionStatement(std::string_view text) {
    if (Matches(text, R"(\s*set\s+textsize\s+\d+\s*;?\s*)")) {
        StatementResult r;
        r.parts.emplace_back();
        return r;
    }
    return std::nullopt;
}

}  // namespace ds::tds
