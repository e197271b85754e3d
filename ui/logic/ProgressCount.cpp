#include "ProgressCount.h"

#include "TextHelpers.h"

namespace ds {

ProgressCount::ProgressCount(const std::vector<std::string>& lines, Texts texts) {
    for (const std::string& line : lines) {
        const bool table = !IsGroupSeparator(line);
        if (table) {
            ++tables_;
        }
        if (table || texts == Texts::PerLine) {
            isTable_.push_back(table);
        }
    }
}

std::string ProgressCount::counted(const std::string& text) {
    if (text.empty()) {
        return text;  // the label emptied before the first line
    }
    if (next_ < isTable_.size() && isTable_[next_++]) {
        ++reached_;
    }
    return text + "（" + std::to_string(reached_) + "/" + std::to_string(tables_) + "）";
}

}  // namespace ds
