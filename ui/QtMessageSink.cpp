#include "QtMessageSink.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "ApplicationTitle.h"

namespace ds {

namespace {

enum class Placement { Default, ScreenCentre };

// Shows an application-modal box and returns when it is closed; the window that was active
// before gets the activation and the focus back.
void ShowBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
             const std::string& detail, Placement placement) {
    QPointer<QWidget> previousWindow = QApplication::activeWindow();
    QPointer<QWidget> previousFocus = QApplication::focusWidget();

    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    if (!detail.empty()) {
        box.setDetailedText(QString::fromStdString(detail));
    }
    if (placement == Placement::ScreenCentre) {
        box.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            box.move(screen->availableGeometry().center() - box.rect().center());
        }
    }
    box.exec();

    if (previousWindow) {
        previousWindow->activateWindow();
    }
    if (previousFocus) {
        previousFocus->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace

QtMessageSink::QtMessageSink(std::string applicationTitle)
    : applicationTitle_(std::move(applicationTitle)) {}

void QtMessageSink::showErrorBox(const std::string& text, const std::string& detail) {
    ShowBox(QMessageBox::Critical, "错误信息", text, detail, Placement::Default);
}

void QtMessageSink::showPlainBox(const std::string& text, const std::string& detail) {
    ShowBox(QMessageBox::NoIcon, applicationTitle_, text, detail, Placement::Default);
}

void QtMessageSink::showInformationBox(const std::string& text, const std::string& detail) {
    ShowBox(QMessageBox::Information, "Information", text, detail, Placement::ScreenCentre);
}

void QtMessageSink::showErrorReport(const std::string& text, const std::string& detail) {
    ShowBox(QMessageBox::Critical, applicationTitle_, text, detail, Placement::Default);
}

std::string RunningApplicationTitle() {
    return ApplicationTitle(
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString());
}

}  // namespace ds
