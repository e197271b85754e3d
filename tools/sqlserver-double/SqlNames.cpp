#include "SqlNames.h"

#include "CaseFolding.h"
#include "SqlErrors.h"
#include "StatementTexts.h"
#include "TextHelpers.h"

namespace ds {

bool SqlNamesEqual(std::string_view a, std::string_view b) {
    return SameTableName(a, b);
}

int SqlNameCompare(std::string_view a, std::string_view b) {
    a = WithoutTrailingBlanks(a);
    b = WithoutTrailingBlanks(b);
    return CompareIgnoringCase(a, b);
}

std::optional<std::vector<std::string>> SplitObjectName(std::string_view text) {
    std::vector<std::string> parts(1);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '.') {
            parts.emplace_back();
            ++i;
            continue;
        }
        if ((c == '[' || c == '"') && parts.back().empty()) {
            const char close = c == '[' ? ']' : '"';
            ++i;
            std::string part;
            for (;;) {
                if (i >= text.size()) {
                    return std::nullopt;
                }
                if (text[i] == close) {
                    if (i + 1 < text.size() && text[i + 1] == close) {
                        part.push_back(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part.push_back(text[i++]);
            }
            if (i < text.size() && text[i] != '.') {
                return std::nullopt;
            }
            parts.back() = std::move(part);
            continue;
        }
        parts.back().push_back(c);
        ++i;
    }
    if (parts.size() > 4 || parts.back().empty()) {
        return std::nullopt;
    }
    return parts;
}

AllRowsQuery ParseAllRowsQuery(std::string_view text) {
    AllRowsQuery query;
    std::vector<std::string>& parts = query.parts;
    std::size_t i = statements::AllRowsPrefix.size();
    for (;;) {
        if (i >= text.size() || text[i] != '[') {
            throw SyntaxError(text, i);
        }
        const std::size_t open = i++;
        std::string part;
        for (;;) {
            if (i >= text.size()) {
                throw UnclosedQuotation(text.substr(open + 1));
            }
            if (text[i] == ']') {
                if (i + 1 < text.size() && text[i + 1] == ']') {
                    part.push_back(']');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            part.push_back(text[i++]);
        }
        parts.push_back(std::move(part));
        if (parts.size() == 1 && i < text.size() && text[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    const std::string_view rest = text.substr(i);
    const std::size_t condition = i + statements::AllRowsCondition.size();
    if (rest.starts_with(statements::AllRowsCondition) && rest.ends_with("\r\n") &&
        condition + 2 < text.size()) {
        query.condition = condition;
    } else if (rest != "\r\n") {
        throw SyntaxError(text, i);
    }
    for (const std::string& part : parts) {
        if (part.empty()) {
            throw EmptyIdentifier();
        }
        if (IdentifierTooLong(part)) {
            throw TooLongIdentifier(part);
        }
    }
    return query;
}

std::vector<std::string> AllRowsTableName(std::string_view text) {
    return ParseAllRowsQuery(text).parts;
}

}  // namespace ds
