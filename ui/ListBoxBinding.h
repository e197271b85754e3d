// Moves list contents between the main window's list boxes and the plain list model. Entries are
// bytes: one that is not UTF-8 (a list file in a legacy code page) comes back out exactly as it
// went in, while the box shows it decoded.
#pragma once

#include <string>
#include <vector>

#include "TableListModel.h"

class QListWidget;

namespace ds {

// The entries of the list box in order, with its selected items as marks.
TableListModel ReadListBox(const QListWidget& listBox);
// The entries that are not hidden (by the table list's filter), in order, with their selection
// as marks.
TableListModel ReadShownListBox(const QListWidget& listBox);
// Makes the list box show the model: its entries in order and exactly the marked ones selected.
void WriteListBox(QListWidget& listBox, const TableListModel& model);

// The texts of the list box in order.
std::vector<std::string> ListBoxTexts(const QListWidget& listBox);
// Replaces the list box's content by `texts`, nothing selected.
void SetListBoxTexts(QListWidget& listBox, const std::vector<std::string>& texts);

}  // namespace ds
