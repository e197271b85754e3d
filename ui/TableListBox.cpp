/*
 * Keeps a filter line inside the frame of a list widget and hides the rows that do not match it.
 * Typing runs applyFilter, which asks the filter for one flag per row, touches the rows whose
 * state differs from hidden_ and refreshes the count. The filter's names, hidden_ and the rows run
 * parallel by index, so entriesChanged has to follow a replacement of the entries: applyFilter
 * itself notices only a changed number of rows.
 */
#include "TableListBox.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

namespace ds {

namespace {

// Height of the filter line, from the top of the list's frame.
constexpr int FilterLineHeight = 20;

}  // namespace

TableListBox::TableListBox(QWidget* parent)
    : QListWidget(parent), filterBox_(new QLineEdit(this)), countLabel_(new QLabel(filterBox_)) {
    filterBox_->setObjectName(QStringLiteral("tableFilterBox"));
    filterBox_->setPlaceholderText(QStringLiteral("筛选表名（* ?）"));
    filterBox_->setToolTip(
        QStringLiteral("输入表名的一部分筛选下面的表（不区分大小写）；\n"
                       "* 代表任意多个字符，? 代表一个字符，带通配符时须与整个表名相符。\n"
                       "“>>”取显示的所有表。Ctrl+F 到这里，Esc 清除。"));
    filterBox_->setClearButtonEnabled(false);
    QFont regular = filterBox_->font();
    regular.setBold(false);
    filterBox_->setFont(regular);
    countLabel_->setObjectName(QStringLiteral("tableFilterCount"));
    countLabel_->setFont(regular);
    countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette dimmed = countLabel_->palette();
    dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::Disabled, QPalette::Text));
    countLabel_->setPalette(dimmed);
    // Reserves the strip above the entries. The filter box is a child of the list and not of its
    // viewport, so it stays put while the entries scroll.
    setViewportMargins(0, FilterLineHeight, 0, 0);
    connect(filterBox_, &QLineEdit::textChanged, this, &TableListBox::applyFilter);
    showCount();
}

void TableListBox::entriesChanged() {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count()));
    // Every entry gets a cell as wide as the widest and as high as one line, measured once here:
    // the list is then laid out at each keystroke without measuring thousands of names again.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QSize cell(0, 0);
    for (int row = 0; row < count(); ++row) {
        names.push_back(item(row)->text().toStdString());
        cell = cell.expandedTo(itemDelegate()->sizeHint(option, model()->index(row, 0)));
    }
    // An invalid size switches the grid off while the list is empty.
    setGridSize(count() > 0 ? cell : QSize());
    // The names must be set before applyFilter, which compares the sizes and would otherwise call
    // back into this method.
    filter_.setNames(names);
    // New items start shown.
    hidden_.assign(names.size(), false);
    applyFilter();
}

void TableListBox::applyFilter() {
    if (filter_.size() != static_cast<std::size_t>(count())) {
        entriesChanged();
        return;
    }
    const std::vector<bool> shown = filter_.shown(filterBox_->text().toStdString());
    shown_ = 0;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const bool hide = !shown[row];
        shown_ += hide ? 0 : 1;
        if (hidden_[row] == hide) {
            continue;
        }
        hidden_[row] = hide;
        QListWidgetItem* entry = item(static_cast<int>(row));
        if (hide && entry->isSelected()) {
            entry->setSelected(false);
        }
        setRowHidden(static_cast<int>(row), hide);
    }
    showCount();
}

void TableListBox::setPlaceholderText(const QString& text) {
    placeholder_ = text;
    viewport()->update();
}

void TableListBox::showCount() {
    countLabel_->setText(QStringLiteral("%1/%2").arg(shown_).arg(count()));
    // With a text 40 pixels wide the label is 46 wide and starts 48 before the box's right edge.
    // The text margin of the same width keeps typed text from running under it.
    const int width = countLabel_->fontMetrics().horizontalAdvance(countLabel_->text()) + 6;
    filterBox_->setTextMargins(0, 0, width, 0);
    countLabel_->setGeometry(filterBox_->width() - width - 2, 0, width, filterBox_->height());
}

void TableListBox::placeFilterLine() {
    // Above the entries, as wide as they are: the vertical scroll bar runs beside it.
    const QRect entries = viewport()->geometry();
    filterBox_->setGeometry(entries.left(), contentsRect().top(), entries.width(),
                            FilterLineHeight);
    // The label is placed from the box's width, so this follows setGeometry.
    showCount();
}

void TableListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    placeFilterLine();
}

bool TableListBox::viewportEvent(QEvent* event) {
    // The viewport also changes its width without a resize of the list, when the vertical scroll
    // bar appears or goes.
    if (event->type() == QEvent::Resize) {
        placeFilterLine();
    }
    return QListWidget::viewportEvent(event);
}

void TableListBox::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    // Counts hidden rows too: a list whose entries are all filtered out shows no placeholder.
    if (count() == 0 && !placeholder_.isEmpty()) {
        QPainter painter(viewport());
        QFont font = painter.font();
        font.setBold(false);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8),
                         Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
    }
}

}  // namespace ds
