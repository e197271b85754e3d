// The list model behind the main window's list boxes: an ordered list of table names with a
// selection mark per entry, and the eight commands that edit the chosen list from the table list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

class TableListModel {
public:
    TableListModel() = default;
    // Entries with the given texts; the given positions are marked (out-of-range ones ignored).
    explicit TableListModel(std::vector<std::string> texts,
                            const std::vector<std::size_t>& markedPositions = {});

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::string& text(std::size_t position) const { return entries_.at(position).text; }
    bool isMarked(std::size_t position) const { return entries_.at(position).marked; }
    std::vector<std::string> texts() const;
    std::vector<std::size_t> markedPositions() const;

    // The new entry is unmarked.
    void append(std::string text);
    // Puts `text` at `position` (0..size()); later entries move down with their marks. The new
    // entry is unmarked.
    void insert(std::size_t position, std::string text);
    // Removes the entry and its mark; later entries move up with their marks.
    void remove(std::size_t position);
    // A remove followed by an insert at the same position: the entry is unmarked afterwards.
    void replace(std::size_t position, std::string text);
    // Marks one entry; no other mark changes.
    void mark(std::size_t position);
    void clear() { entries_.clear(); }
    // The first position whose text equals `text` with letter case ignored.
    std::optional<std::size_t> find(std::string_view text) const;
    // The first marked position at or after `from`.
    std::optional<std::size_t> firstMarked(std::size_t from = 0) const;

private:
    struct Entry {
        std::string text;
        bool marked = false;
    };
    std::vector<Entry> entries_;
};

// ">>": the chosen list becomes a copy of the table list, nothing marked.
void CopyAllTables(const TableListModel& tables, TableListModel& chosen);
// ">": appends each marked table, in table-list order, that the chosen list does not hold yet.
void AddSelectedTables(const TableListModel& tables, TableListModel& chosen);
// "<": removes every marked entry.
void RemoveSelectedTables(TableListModel& chosen);
// "<<": empties the chosen list.
void RemoveAllTables(TableListModel& chosen);
// "最前": the first marked entry moves to the top and stays marked there.
void MoveSelectedToTop(TableListModel& chosen);
// "向上": the first marked entry below the top swaps with the one above it; only the moved entry
// is marked of the two.
void MoveSelectedUp(TableListModel& chosen);
// "向下": the first marked entry above the bottom swaps with the one below it; only the moved
// entry is marked of the two.
void MoveSelectedDown(TableListModel& chosen);
// "最后": the first marked entry moves to the bottom and stays marked there.
void MoveSelectedToBottom(TableListModel& chosen);

}  // namespace ds
