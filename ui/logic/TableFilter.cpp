/*
 * Names are folded once and kept as code points in list order, and each typed pattern goes through
 * the same folding before it is compared, so both sides must come from FoldedText. The flags are
 * returned by position, which ties a result to the names last set.
 */
#include "TableFilter.h"

#include <QList>
#include <QString>

namespace ds {

std::u32string FoldedText(std::string_view text) {
    const QList<uint> folded =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toUcs4();
    return std::u32string(folded.begin(), folded.end());
}

bool MatchesWildcards(std::u32string_view name, std::u32string_view pattern) {
    // Greedy matching that goes back to the last "*" on a mismatch: linear for the patterns a
    // user types, never exponential.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::u32string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::u32string_view::npos) {
            // The last star takes in one more character and the rest of the pattern is tried again
            // from there: for "abcbd" and "a*bd" the star first covers nothing, then "b", then
            // "bc", after which "bd" matches.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up here, so what is left of the pattern may only be stars, which can match
    // nothing.
    while (p < pattern.size() && pattern[p] == U'*') {
        ++p;
    }
    return p == pattern.size();
}

void TableFilter::setNames(const std::vector<std::string>& names) {
    names_.clear();
    names_.reserve(names.size());
    for (const std::string& name : names) {
        names_.push_back(FoldedText(name));
    }
}

std::vector<bool> TableFilter::shown(std::string_view pattern) const {
    const std::u32string folded = FoldedText(pattern);
    std::vector<bool> result(names_.size(), true);
    if (folded.empty()) {
        return result;
    }
    const bool wildcards = folded.find_first_of(U"*?") != std::u32string::npos;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        result[i] = wildcards ? MatchesWildcards(names_[i], folded)
                              : names_[i].find(folded) != std::u32string::npos;
    }
    return result;
}

}  // namespace ds
