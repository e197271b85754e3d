// The table list "数据库的表": a list box with a filter line inside its own frame, above its
// entries, so that the box keeps its place and size. Typing narrows the list (TableFilter: letter
// case ignored, "*" and "?" as wildcards); the line shows how many entries are shown of all. An
// entry that the filter hides is also unselected, so that the commands see only what is shown.
// While the list is empty, a line of text may say why.
#pragma once

#include <QListWidget>
#include <string>
#include <vector>

#include "TableFilter.h"

class QLabel;
class QLineEdit;

namespace ds {

class TableListBox final : public QListWidget {
    Q_OBJECT

public:
    explicit TableListBox(QWidget* parent = nullptr);

    QLineEdit* filterBox() const { return filterBox_; }
    QLabel* countLabel() const { return countLabel_; }

    // To be called after the entries were replaced: the filter reads their names again and
    // applies the typed pattern.
    void entriesChanged();
    // Shows or hides the entries by the typed pattern.
    void applyFilter();
    std::size_t shownCount() const { return shown_; }

    // The text drawn in the middle of the empty list ("" for none).
    void setPlaceholderText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeFilterLine();
    void showCount();

    QLineEdit* filterBox_;
    QLabel* countLabel_;
    TableFilter filter_;
    std::vector<bool> hidden_;
    std::size_t shown_ = 0;
    QString placeholder_;
};

}  // namespace ds
