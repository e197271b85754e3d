/*
 * Edits an ordered list of texts in which text and mark sit together in one entry, so inserting or
 * removing shifts both. The commands work through the model's public methods and change only the
 * chosen list. The single-entry moves look for the first marked position, take copies of the
 * texts, rebuild the entries, which come out unmarked, and then set the mark again at the new
 * place.
 */
#include "TableListModel.h"

#include <iterator>
#include <stdexcept>
#include <utility>

#include "TextHelpers.h"

namespace ds {

TableListModel::TableListModel(std::vector<std::string> texts,
                               const std::vector<std::size_t>& markedPositions) {
    entries_.reserve(texts.size());
    for (std::string& text : texts) {
        entries_.push_back({std::move(text), false});
    }
    for (std::size_t position : markedPositions) {
        if (position < entries_.size()) {
            entries_[position].marked = true;
        }
    }
}

std::vector<std::string> TableListModel::texts() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        result.push_back(entry.text);
    }
    return result;
}

std::vector<std::size_t> TableListModel::markedPositions() const {
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].marked) {
            result.push_back(i);
        }
    }
    return result;
}

void TableListModel::append(std::string text) {
    entries_.push_back({std::move(text), false});
}

void TableListModel::insert(std::size_t position, std::string text) {
    // A position equal to the size is allowed and puts the entry at the end; remove has no such
    // case.
    if (position > entries_.size()) {
        throw std::out_of_range("TableListModel::insert: position out of range");
    }
    entries_.insert(std::next(entries_.begin(), static_cast<std::ptrdiff_t>(position)),
                    {std::move(text), false});
}

void TableListModel::remove(std::size_t position) {
    if (position >= entries_.size()) {
        throw std::out_of_range("TableListModel::remove: position out of range");
    }
    entries_.erase(std::next(entries_.begin(), static_cast<std::ptrdiff_t>(position)));
}

void TableListModel::replace(std::size_t position, std::string text) {
    Entry& entry = entries_.at(position);
    entry.text = std::move(text);
    entry.marked = false;
}

void TableListModel::mark(std::size_t position) {
    entries_.at(position).marked = true;
}

std::optional<std::size_t> TableListModel::find(std::string_view text) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (SameText(entries_[i].text, text)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> TableListModel::firstMarked(std::size_t from) const {
    for (std::size_t i = from; i < entries_.size(); ++i) {
        if (entries_[i].marked) {
            return i;
        }
    }
    return std::nullopt;
}

void CopyAllTables(const TableListModel& tables, TableListModel& chosen) {
    // The source has to be a different model, since it would be emptied here before being read.
    chosen.clear();
    for (std::size_t i = 0; i < tables.size(); ++i) {
        chosen.append(tables.text(i));
    }
}

void AddSelectedTables(const TableListModel& tables, TableListModel& chosen) {
    const std::size_t count = tables.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The lookup sees what this loop has already added, so marked "Orders" and "ORDERS" give
        // one entry, the first.
        if (tables.isMarked(i) && !chosen.find(tables.text(i))) {
            chosen.append(tables.text(i));
        }
    }
}

void RemoveSelectedTables(TableListModel& chosen) {
    // Going from the end keeps the positions still to be visited valid, as a removal shifts only
    // later entries; an empty list ends the loop at once.
    for (std::size_t i = chosen.size(); i-- > 0;) {
        if (chosen.isMarked(i)) {
            chosen.remove(i);
        }
    }
}

void RemoveAllTables(TableListModel& chosen) {
    chosen.clear();
}

void MoveSelectedToTop(TableListModel& chosen) {
    const std::optional<std::size_t> k = chosen.firstMarked();
    if (!k) {
        return;
    }
    // A copy, because text() refers into the entry that the removal destroys.
    std::string text = chosen.text(*k);
    chosen.remove(*k);
    chosen.insert(0, std::move(text));
    chosen.mark(0);
}

void MoveSelectedUp(TableListModel& chosen) {
    // Starting at 1 passes over a marked top entry and keeps *k - 1 from going below zero: with A
    // and C marked, A B C becomes A C B.
    const std::optional<std::size_t> k = chosen.firstMarked(1);
    if (!k) {
        return;
    }
    std::string moved = chosen.text(*k);
    std::string above = chosen.text(*k - 1);
    chosen.replace(*k, std::move(above));
    chosen.replace(*k - 1, std::move(moved));
    chosen.mark(*k - 1);
}

void MoveSelectedDown(TableListModel& chosen) {
    // The first marked position is the lowest one, so when it is the last entry no marked
    // position above the bottom exists: a mark on the last entry is passed over.
    const std::optional<std::size_t> k = chosen.firstMarked();
    if (!k || *k + 1 >= chosen.size()) {
        return;
    }
    std::string moved = chosen.text(*k);
    std::string below = chosen.text(*k + 1);
    // Both entries lose their marks in the swap: A B C with A and B marked becomes B A C with only
    // A marked, so a second call moves A again.
    chosen.replace(*k, std::move(below));
    chosen.replace(*k + 1, std::move(moved));
    chosen.mark(*k + 1);
}

void MoveSelectedToBottom(TableListModel& chosen) {
    const std::optional<std::size_t> k = chosen.firstMarked();
    if (!k) {
        return;
    }
    std::string text = chosen.text(*k);
    chosen.remove(*k);
    chosen.append(std::move(text));
    // The entry was just appended again, so the list is not empty and its last position is the
    // moved entry.
    chosen.mark(chosen.size() - 1);
}

}  // namespace ds
