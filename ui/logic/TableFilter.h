// The filter over the table list: which of its names a typed pattern shows. Letter case is
// ignored (Unicode case folding); "*" stands for any run of characters and "?" for one. A
// pattern without either shows the names that contain it anywhere; a pattern with one of them
// must match the whole name ("Order*": names that begin with Order). An empty pattern shows all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ds {

class TableFilter {
public:
    // The names, folded once, so that each keystroke only compares.
    void setNames(const std::vector<std::string>& names);
    std::size_t size() const { return names_.size(); }

    // One flag per name, in order: whether `pattern` shows it.
    std::vector<bool> shown(std::string_view pattern) const;

private:
    std::vector<std::u32string> names_;
};

// Whether `name` matches the wildcard pattern as a whole; both already folded.
bool MatchesWildcards(std::u32string_view name, std::u32string_view pattern);

// `text` (UTF-8) case-folded, as code points; bytes that are not UTF-8 are taken one by one.
std::u32string FoldedText(std::string_view text);

}  // namespace ds
