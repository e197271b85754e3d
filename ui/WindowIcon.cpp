#include "WindowIcon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace ds {

QImage WindowIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    const QRectF sheet(1 * unit, 2 * unit, 14 * unit, 12 * unit);
    painter.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), unit));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(sheet, unit, unit);
    painter.fillRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 3 * unit),
                     QColor(0x1f, 0x4e, 0x8c));
    painter.setPen(QPen(QColor(0x7a, 0x9c, 0xc6), unit * 0.75));
    for (int row = 1; row <= 2; ++row) {
        const qreal y = sheet.top() + 3 * unit + row * 3 * unit;
        painter.drawLine(QPointF(sheet.left(), y), QPointF(sheet.right(), y));
    }
    const qreal x = sheet.left() + 5 * unit;
    painter.drawLine(QPointF(x, sheet.top() + 3 * unit), QPointF(x, sheet.bottom()));
    painter.end();
    return image;
}

QIcon MainWindowIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        icon.addPixmap(QPixmap::fromImage(WindowIconImage(size)));
    }
    return icon;
}

}  // namespace ds
