// The Qt message boxes and the progress label: real QMessageBoxes, answered from inside their
// event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <functional>
#include <string>

#include "QtMessageSink.h"
#include "QtProgressSink.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

// Holds copies of what the box showed, taken while it was open, so that the tests can check them
// after the box is closed.
struct SeenBox {
    // Stays false when no message box came up, in which case the other fields hold only their
    // defaults; the tests check it before they look at those.
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QString detail;
    bool hasDetailsButton = false;
    QMessageBox::StandardButtons buttons;
    QString okText;
    int width = 0;
    bool applicationModal = false;
    // The distance of the box's centre, frame included, from the centre of the screen area that is
    // free for windows; (0, 0) means exactly centred.
    QPoint centreOffset;
};

SeenBox ShowAndClose(const std::function<void()>& show) {
    SeenBox seen;
    // Has to be set up before show() is called, because show() does not return until the box is
    // closed. The lambda may hold a reference to seen, as it runs while this function is still
    // waiting.
    WhenModalShown([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // This leaves only the lambda, not the test; seen.seen stays false and tells the caller.
        ASSERT_NE(box, nullptr);
        seen.seen = true;
        seen.icon = box->icon();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.detail = box->detailedText();
        // The details button is the one button of the box besides OK.
        seen.hasDetailsButton = box->buttons().size() > 1;
        // Names only the standard buttons, so the details button does not appear here and is found
        // by the number of buttons instead.
        seen.buttons = box->standardButtons();
        seen.okText = box->button(QMessageBox::Ok)->text();
        seen.width = box->width();
        seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
        seen.centreOffset = box->frameGeometry().center() -
                            QGuiApplication::primaryScreen()->availableGeometry().center();
        // Ends the box's event loop, which lets show() below return.
        box->button(QMessageBox::Ok)->click();
    });
    show();
    return seen;
}

TEST(QtMessageSink, ShowsEachBoxWithItsIconCaptionOnlyOkAndTheCauseBehindItsDetailsButton) {
    QtMessageSink sink("Datascript");
    // The tool's own words come in Chinese, the system's reason as the system gave it.
    const std::string cause = "Cannot create file /ro/a.sql: Permission denied";
    // The words around the path are translated and the colon becomes a full-width one, while the
    // path and the system's reason pass through unchanged.
    const std::string shownCause = "无法创建文件 /ro/a.sql：Permission denied";
    const struct {
        const char* name;
        // Calls the sink held by reference, so all cases run through one sink and no box may leave
        // anything behind for the next.
        std::function<void()> show;
        QMessageBox::Icon icon;
        // Error boxes and information boxes have fixed captions; the plain box and the general
        // report take the title given to the sink.
        const char* caption;
        const char* text;
        // Empty where no cause was given, which also means that no details button is expected.
        std::string detail;
    } cases[] = {
        {"error box", [&] { sink.errorBox("数据库连接失败！"); }, QMessageBox::Critical, "错误信息",
         "数据库连接失败！", ""},
        {"plain box", [&] { sink.plainBox("数据库连接失败"); }, QMessageBox::NoIcon, "Datascript",
         "数据库连接失败", ""},
        {"information box", [&] { sink.informationBox("数据已成功导出到脚本文件a.sql"); },
         QMessageBox::Information, "Information", "数据已成功导出到脚本文件a.sql", ""},
        {"general error report", [&] { sink.errorReport("Cannot create file /x/y."); },
         QMessageBox::Critical, "Datascript", "Cannot create file /x/y.", ""},
        {"text shown as it is", [&] { sink.plainBox("<b>a</b>\r\n\r\nb"); }, QMessageBox::NoIcon,
         "Datascript", "<b>a</b>\r\n\r\nb", ""},
        {"error box with a cause", [&] { sink.errorBox("数据库连接失败！", cause); },
         QMessageBox::Critical, "错误信息", "数据库连接失败！", shownCause},
        {"plain box with a cause", [&] { sink.plainBox("数据库连接失败", cause); },
         QMessageBox::NoIcon, "Datascript", "数据库连接失败", shownCause},
        {"information box with a cause",
         [&] { sink.informationBox("导出数据到脚本文件失败", cause); }, QMessageBox::Information,
         "Information", "导出数据到脚本文件失败", shownCause},
        {"general error report with a cause",
         [&] { sink.errorReport("Cannot create file /ro/a.sql.", cause); }, QMessageBox::Critical,
         "Datascript", "Cannot create file /ro/a.sql.", shownCause},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SeenBox seen = ShowAndClose(c.show);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen.text, QString::fromUtf8(c.text));
        EXPECT_EQ(seen.detail, QString::fromStdString(c.detail));
        // The button must be missing without a cause, not merely lead to an empty text.
        EXPECT_EQ(seen.hasDetailsButton, !c.detail.empty());
        EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Qt's translations are loaded, yet the button keeps its word.
        EXPECT_EQ(seen.okText, QStringLiteral("OK"));
        EXPECT_TRUE(seen.applicationModal);
        EXPECT_GE(seen.width, MessageBoxMinimumWidth(seen.caption));
    }
}

TEST(QtMessageSink, ShortBoxesAreWideEnoughForTheirCaptionAndTheCaptionBarsButtons) {
    // The start-up boxes: a short text under the program's title, the cause behind the button.
    QtMessageSink sink("Datascript");
    for (const char* text : {"加载数据库连接配置失败", "数据库连接失败"}) {
        SCOPED_TRACE(text);
        // The cause is passed as well, as at a failed start-up, so the width is measured on a box
        // that has its details button.
        const SeenBox seen = ShowAndClose([&] { sink.plainBox(text, "Login failed."); });
        ASSERT_TRUE(seen.seen);
        QFont bold = QApplication::font();
        bold.setBold(true);
        // Measured apart from MessageBoxMinimumWidth, so the box is held to a width that does not
        // rest on that function alone. The bold font gives the wider measure for the caption.
        const int captionText = QFontMetrics(bold).horizontalAdvance(seen.caption);
        EXPECT_GE(seen.width, captionText + 120);
    }
    // The minimum must grow with the caption; a fixed width that happens to fit "Datascript" would
    // not do.
    EXPECT_GT(MessageBoxMinimumWidth(QStringLiteral("A much longer caption than the title")),
              MessageBoxMinimumWidth(QStringLiteral("Datascript")));
}

TEST(QtMessageSink, CentresTheInformationBoxOnTheScreen) {
    QtMessageSink sink("Datascript");
    const SeenBox seen = ShowAndClose([&] { sink.informationBox("导出数据到脚本文件失败"); });
    ASSERT_TRUE(seen.seen);
    // Two pixels are allowed either way, because centres in whole pixels are rounded when a width
    // or height is even.
    EXPECT_LE(std::abs(seen.centreOffset.x()), 2);
    EXPECT_LE(std::abs(seen.centreOffset.y()), 2);
}

TEST(QtProgressSink, ShowsHidesAndSetsTheLabel) {
    QWidget window;
    QLabel label(&window);
    // A child hidden explicitly stays hidden when its parent is shown, so the label can become
    // visible only through sink.show().
    label.hide();
    window.show();
    QtProgressSink sink(label);
    sink.show();
    EXPECT_TRUE(label.isVisible());
    sink.setText("正在生成表[a]的数据脚本");
    sink.processPendingMessages();
    EXPECT_EQ(label.text(), QStringLiteral("正在生成表[a]的数据脚本"));
    sink.hide();
    EXPECT_FALSE(label.isVisible());
}

}  // namespace
}  // namespace ds
