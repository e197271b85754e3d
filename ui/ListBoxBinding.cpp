#include "ListBoxBinding.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace ds {

TableListModel ReadListBox(const QListWidget& listBox) {
    std::vector<std::string> texts;
    std::vector<std::size_t> marked;
    const int count = listBox.count();
    texts.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        const QListWidgetItem* item = listBox.item(row);
        texts.push_back(item->text().toStdString());
        if (item->isSelected()) {
            marked.push_back(static_cast<std::size_t>(row));
        }
    }
    return TableListModel(std::move(texts), marked);
}

void WriteListBox(QListWidget& listBox, const TableListModel& model) {
    const int count = static_cast<int>(model.size());
    const int currentRow = listBox.currentRow();
    // Texts are updated in place where the number of entries stays, so the list keeps its
    // scroll position; otherwise the items are built anew.
    if (listBox.count() != count) {
        QStringList texts;
        texts.reserve(count);
        for (std::size_t i = 0; i < model.size(); ++i) {
            texts.push_back(QString::fromStdString(model.text(i)));
        }
        listBox.clear();
        listBox.addItems(texts);
    } else {
        for (int row = 0; row < count; ++row) {
            const QString text = QString::fromStdString(model.text(static_cast<std::size_t>(row)));
            if (listBox.item(row)->text() != text) {
                listBox.item(row)->setText(text);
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
        texts.push_back(listBox.item(row)->text().toStdString());
    }
    return texts;
}

void SetListBoxTexts(QListWidget& listBox, const std::vector<std::string>& texts) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts) {
        items.push_back(QString::fromStdString(text));
    }
    listBox.clear();
    listBox.addItems(items);
}

}  // namespace ds
