#include "TableEntryDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "TextHelpers.h"

namespace ds {

TableEntryDelegate::TableEntryDelegate(const TableCatalogue& catalogue, bool byRow, QObject* parent)
    : QStyledItemDelegate(parent), catalogue_(catalogue), byRow_(byRow) {}

std::vector<const CatalogueTable*> TableEntryDelegate::tablesOf(const QModelIndex& index,
                                                                bool& shared) const {
    const std::string name = index.data(Qt::DisplayRole).toString().toStdString();
    std::vector<const CatalogueTable*> named = catalogue_.named(name);
    shared = named.size() > 1;
    if (!byRow_) {
        return named;
    }
    const CatalogueTable* own = catalogue_.atRow(static_cast<std::size_t>(index.row()));
    if (own == nullptr) {
        return {};
    }
    return {own};
}

QString TableEntryDelegate::suffixOf(const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (IsGroupSeparator(text.toStdString())) {
        return {};
    }
    bool shared = false;
    const std::vector<const CatalogueTable*> tables = tablesOf(index, shared);
    if (byRow_ && shared && tables.size() == 1 && tables.front()->schema) {
        // Two rows of one name: each shows its schema, dbo too.
        return QString::fromStdString(*tables.front()->schema);
    }
    return QString::fromStdString(SchemaSuffix(tables));
}

QString TableEntryDelegate::tooltipOf(const QModelIndex& index) const {
    const std::string text = index.data(Qt::DisplayRole).toString().toStdString();
    if (IsGroupSeparator(text)) {
        return {};
    }
    bool shared = false;
    const std::vector<const CatalogueTable*> tables = tablesOf(index, shared);
    std::string tip = EntryTooltip(text, tables, !catalogue_.empty());
    if (byRow_ && shared) {
        tip += "\n多个架构中都有这个表名：生成列表和脚本时无法确定是哪一个表";
    }
    return QString::fromStdString(tip);
}

void TableEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QString suffix = suffixOf(index);
    if (suffix.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QString name = item.text;
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    // The margin the style gives an entry's text, so that the name stands where the other
    // entries' names stand.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                     .adjusted(margin, 0, -margin, 0);
    // The text may take the list's whole width, also where the entry's own cell is narrower.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
        room.setRight(std::max(room.right(), view->viewport()->rect().right() - margin));
    }
    QFont suffixFont = item.font;
    suffixFont.setBold(false);
    const QFontMetrics nameMetrics(item.font);
    const QFontMetrics suffixMetrics(suffixFont);
    const QString gap = QStringLiteral("  ");
    // The schema keeps up to half the room; the name takes the rest, cut at its end. A text is
    // cut only when it does not fit (elidedText() also cuts one that fits to the pixel).
    const auto fitted = [](const QFontMetrics& metrics, const QString& text, int width) {
        return metrics.horizontalAdvance(text) <= width
                   ? text
                   : metrics.elidedText(text, Qt::ElideRight, width);
    };
    const QString shownSuffix = fitted(suffixMetrics, gap + suffix, room.width() / 2);
    const QString shownName =
        fitted(nameMetrics, name, room.width() - suffixMetrics.horizontalAdvance(shownSuffix));

    const bool selected = (item.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group =
        (item.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    QColor textColour =
        item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor dimmed = textColour;
    dimmed.setAlphaF(0.55);

    painter->save();
    painter->setFont(item.font);
    painter->setPen(textColour);
    const int nameWidth = nameMetrics.horizontalAdvance(shownName);
    painter->drawText(QRect(room.left(), room.top(), nameWidth, room.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, shownName);
    painter->setFont(suffixFont);
    painter->setPen(dimmed);
    painter->drawText(
        QRect(room.left() + nameWidth, room.top(), room.width() - nameWidth, room.height()),
        Qt::AlignLeft | Qt::AlignVCenter, shownSuffix);
    painter->restore();
}

QSize TableEntryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString suffix = suffixOf(index);
    if (!suffix.isEmpty()) {
        QFont suffixFont = option.font;
        suffixFont.setBold(false);
        size.rwidth() += QFontMetrics(suffixFont).horizontalAdvance(QStringLiteral("  ") + suffix);
    }
    return size;
}

bool TableEntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const QString tip = tooltipOf(index);
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view, view->visualRect(index));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace ds
