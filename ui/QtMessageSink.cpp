#include "QtMessageSink.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QWidget>

#include "ApplicationTitle.h"
#include "ChineseDetail.h"

namespace ds {

namespace {

enum class Placement { Default, ScreenCentre };

// Room that a window manager's caption bar takes beside the caption's text: the window's icon
// and up to three buttons, with their margins.
constexpr int CaptionBarRoom = 150;

// Shows an application-modal box and returns when it is closed; the window that was active
// before gets the activation and the focus back.
void ShowBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
             const std::string& detail, Placement placement) {
    QPointer<QWidget> previousWindow = QApplication::activeWindow();
    QPointer<QWidget> previousFocus = QApplication::focusWidget();

    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    // The button keeps its own word also where Qt's texts are translated.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    if (!detail.empty()) {
        // The tool's own wording of a cause in Chinese; a driver's or the system's as it came.
        box.setDetailedText(QString::fromStdString(ChineseDetail(detail)));
    }
    // A box with a short text would be narrower than its caption: a spacer across the box's
    // grid holds it open (QMessageBox sizes itself from its layout, which setDetailedText makes
    // anew: so this comes after it).
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(MessageBoxMinimumWidth(box.windowTitle()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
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

int MessageBoxMinimumWidth(const QString& caption) {
    // Caption bars commonly use a bold font somewhat larger than the window's text.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.25);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(font.pixelSize() * 5 / 4);
    }
    return QFontMetrics(font).horizontalAdvance(caption) + CaptionBarRoom;
}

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
