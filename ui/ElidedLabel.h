// A one-line label of fixed size that shortens its text in the middle where it is too wide, so
// that both ends stay visible: the progress label keeps its count at the end while a long table
// name loses its middle. text() stays the whole text.
#pragma once

#include <QLabel>

namespace ds {

class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ds
