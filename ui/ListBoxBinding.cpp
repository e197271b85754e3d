#include "ListBoxBinding.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "TextHelpers.h"

namespace ds {

namespace {

// An entry that is not UTF-8 (a name in a legacy code page, from a list file) keeps its bytes
// here, so that saving writes them back unchanged; the box shows them decoded.
constexpr int BytesRole = Qt::UserRole + 1;

// The entry as the box shows it: UTF-8 text as it is; other bytes as GB18030 (LegacyListEntryText)
// when they decode as such, else with replacement characters.
QString DisplayText(const std::string& bytes) {
    if (const std::optional<std::string> legacy = LegacyListEntryText(bytes)) {
        return QString::fromStdString(*legacy);
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void SetItemText(QListWidgetItem& item, const std::string& bytes) {
    item.setText(DisplayText(bytes));
    item.setData(BytesRole,
                 IsValidUtf8(bytes)
                     ? QVariant()
                     : QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

std::string ItemText(const QListWidgetItem& item) {
    const QVariant bytes = item.data(BytesRole);
    if (bytes.isValid()) {
        return bytes.toByteArray().toStdString();
    }
    return item.text().toStdString();
}

}  // namespace

namespace {

TableListModel ReadEntries(const QListWidget& listBox, bool shownOnly) {
    std::vector<std::string> texts;
    std::vector<std::size_t> marked;
    const int count = listBox.count();
    texts.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        if (shownOnly && listBox.isRowHidden(row)) {
            continue;
        }
        const QListWidgetItem* item = listBox.item(row);
        if (item->isSelected()) {
            marked.push_back(texts.size());
        }
        texts.push_back(ItemText(*item));
    }
    return TableListModel(std::move(texts), marked);
}

}  // namespace

TableListModel ReadListBox(const QListWidget& listBox) {
    return ReadEntries(listBox, false);
}

TableListModel ReadShownListBox(const QListWidget& listBox) {
    return ReadEntries(listBox, true);
}

void WriteListBox(QListWidget& listBox, const TableListModel& model) {
    const int count = static_cast<int>(model.size());
    const int currentRow = listBox.currentRow();
    // Texts are updated in place where the number of entries stays, so the list keeps its
    // scroll position; otherwise the items are built anew.
    if (listBox.count() != count) {
        SetListBoxTexts(listBox, model.texts());
    } else {
        for (int row = 0; row < count; ++row) {
            const std::string& text = model.text(static_cast<std::size_t>(row));
            if (ItemText(*listBox.item(row)) != text) {
                SetItemText(*listBox.item(row), text);
            }
        }
    }

    QItemSelectionModel* selection = listBox.selectionModel();
    QItemSelection marked;
    for (std::size_t position : model.markedPositions()) {
        const QModelIndex index = listBox.model()->index(static_cast<int>(position), 0);
        marked.select(index, index);
    }
    if (currentRow >= 0 && currentRow < count) {
        selection->setCurrentIndex(listBox.model()->index(currentRow, 0),
                                   QItemSelectionModel::NoUpdate);
    }
    selection->select(marked, QItemSelectionModel::ClearAndSelect);
}

std::vector<std::string> ListBoxTexts(const QListWidget& listBox) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(listBox.count()));
    for (int row = 0; row < listBox.count(); ++row) {
        texts.push_back(ItemText(*listBox.item(row)));
    }
    return texts;
}

void SetListBoxTexts(QListWidget& listBox, const std::vector<std::string>& texts) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts) {
        items.push_back(DisplayText(text));
    }
    listBox.clear();
    listBox.addItems(items);
    for (std::size_t row = 0; row < texts.size(); ++row) {
        if (!IsValidUtf8(texts[row])) {
            SetItemText(*listBox.item(static_cast<int>(row)), texts[row]);
        }
    }
}

}  // namespace ds
