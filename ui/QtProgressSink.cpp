#include "QtProgressSink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QString>

namespace ds {

void QtProgressSink::show() {
    label_.show();
}

void QtProgressSink::hide() {
    label_.hide();
}

void QtProgressSink::setText(const std::string& text) {
    label_.setText(QString::fromStdString(text));
}

void QtProgressSink::processPendingMessages() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace ds
