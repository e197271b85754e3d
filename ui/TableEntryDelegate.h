// Draws the entries of the main window's lists and gives their tooltips: a table outside dbo
// shows its schema dimmed after its name (the entry's text stays the bare name, as the lists and
// files keep it), and the tooltip names the table in full, "[schema].[name]", with the row count
// of the catalogue. The table list's entries are known by row; the other lists' by name.
#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <vector>

#include "TableCatalogue.h"

namespace ds {

class TableEntryDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `catalogue` outlives the delegate; `byRow` for the table list itself.
    TableEntryDelegate(const TableCatalogue& catalogue, bool byRow, QObject* parent);

    // The dimmed text after the entry's name, and its tooltip.
    QString suffixOf(const QModelIndex& index) const;
    QString tooltipOf(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Room for the name and the schema beside it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    // The tables the entry names, and whether tables of several schemas share its name.
    std::vector<const CatalogueTable*> tablesOf(const QModelIndex& index, bool& shared) const;

    const TableCatalogue& catalogue_;
    bool byRow_;
};

}  // namespace ds
