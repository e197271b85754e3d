// What the window tests share: answering the modal dialogs and message boxes that a click opens.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace ds {

// Runs `handle` on the next modal widget (dialog or message box) once it is shown, from inside
// its event loop; the widget must be closed by `handle`.
inline void WhenModalShown(std::function<void(QWidget*)> handle) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle = std::move(handle)] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            handle(modal);
        }
    });
    timer->start();
}

}  // namespace ds
