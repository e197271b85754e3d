// The main window as it opens: frame, controls at their places with their captions and kinds,
// fonts, tab order, the hidden progress label, the focus, and the save dialog's settings.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace ds {
namespace {

// Each test opens the window through its own MainWindowWorld and reads the widgets' properties
// back. SetUp writes Conn.ini before showWindow builds the window, so that it finds a connection
// string. The Controls table drives the check of places and captions: an entry is found by object
// name, compared with its numbers, then cast to the widget class that its Kind stands for. The tab
// order is tested twice, as Qt's focus chain and with key presses, and needs an active window
// first.
enum class Kind { Label, ListBox, Button };

// One expected control. name is the Qt object name that findChild looks up, and geometry is x, y,
// width, height inside the window. For example {198, 192, 39, 25} covers x 198 to 236 and y 192 to
// 216.
struct ControlSpec {
    const char* name;
    Kind kind;
    // UTF-8 text, compared for labels and buttons; the test does not look at it for a list box.
    const char* caption;
    QRect geometry;
};

// The order of the entries has no meaning here. The empty caption of progressLabel is a real
// expectation, since the text of a label is compared.
const ControlSpec Controls[] = {
    {"databaseTablesCaption", Kind::Label, "数据库的表", {56, 8, 89, 13}},
    {"chosenTablesCaption", Kind::Label, "选择的表", {304, 8, 81, 13}},
    {"insertOrderCaption", Kind::Label, "根据新增顺序生成的列表", {487, 8, 170, 13}},
    {"deleteOrderCaption", Kind::Label, "根据删除顺序生成的列表", {671, 8, 170, 13}},
    {"databaseTables", Kind::ListBox, "", {6, 25, 180, 550}},
    {"addAllButton", Kind::Button, ">>", {198, 192, 39, 25}},
    {"addSelectedButton", Kind::Button, ">", {198, 245, 39, 25}},
    {"removeSelectedButton", Kind::Button, "<", {198, 298, 39, 25}},
    {"removeAllButton", Kind::Button, "<<", {198, 352, 39, 25}},
    {"chosenTables", Kind::ListBox, "", {246, 25, 180, 550}},
    {"moveToTopButton", Kind::Button, "最前", {433, 192, 39, 25}},
    {"moveUpButton", Kind::Button, "向上", {433, 245, 39, 25}},
    {"moveDownButton", Kind::Button, "向下", {433, 298, 39, 25}},
    {"moveToBottomButton", Kind::Button, "最后", {433, 352, 39, 25}},
    {"insertOrder", Kind::ListBox, "", {479, 25, 180, 550}},
    {"deleteOrder", Kind::ListBox, "", {668, 25, 180, 550}},
    {"closeButton", Kind::Button, "关闭", {8, 583, 41, 26}},
    {"changeConnectionButton", Kind::Button, "修改连接", {52, 583, 69, 26}},
    {"saveConfigurationButton", Kind::Button, "保存配置", {127, 583, 56, 26}},
    {"progressLabel", Kind::Label, "", {215, 584, 242, 23}},
    {"buildInsertOrderButton", Kind::Button, "生成新增列表", {484, 583, 85, 27}},
    {"writeInsertScriptButton", Kind::Button, "生成新增脚本", {573, 583, 84, 26}},
    {"buildDeleteOrderButton", Kind::Button, "生成删除列表", {671, 583, 83, 26}},
    {"writeDeleteScriptButton", Kind::Button, "生成删除脚本", {763, 583, 83, 26}},
};

class MainWindowLayout : public ::testing::Test {
protected:
    void SetUp() override { world.writeConnIni(ChainConnectionString()); }
    MainWindowWorld world;
};

TEST_F(MainWindowLayout, FrameIsAFixedDialogFrameOfTheGivenClientSize) {
    MainWindow& form = world.showWindow();
    // The tool's caption, and where the lists come from.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据脚本生成工具 — localhost / Db"));
    EXPECT_EQ(form.size(), QSize(857, 614));
    EXPECT_EQ(form.minimumSize(), QSize(857, 614));
    EXPECT_EQ(form.maximumSize(), QSize(857, 614));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(form.windowIcon().isNull());
    // The window takes the button face colour as its background, and autoFillBackground makes Qt
    // paint it.
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    EXPECT_TRUE(form.autoFillBackground());
    // The available area leaves out task bars. For one that is 1920 pixels wide and starts at 0,
    // the centre is (0 + 1919) / 2 = 959, so the window's centre may lie from 957 to 961; the
    // tolerance absorbs rounding.
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(std::abs(form.geometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(form.geometry().center().y() - screen.center().y()), 2);
}

TEST_F(MainWindowLayout, EveryControlStandsAtItsPlaceWithItsCaptionAndFont) {
    MainWindow& form = world.showWindow();
    // Named members and object names agree.
    const std::vector<std::pair<QWidget*, const char*>> members = {
        {form.databaseTablesCaption, "databaseTablesCaption"},
        {form.chosenTablesCaption, "chosenTablesCaption"},
        {form.insertOrderCaption, "insertOrderCaption"},
        {form.deleteOrderCaption, "deleteOrderCaption"},
        {form.databaseTables, "databaseTables"},
        {form.chosenTables, "chosenTables"},
        {form.insertOrder, "insertOrder"},
        {form.deleteOrder, "deleteOrder"},
        {form.writeInsertScriptButton, "writeInsertScriptButton"},
        {form.addAllButton, "addAllButton"},
        {form.addSelectedButton, "addSelectedButton"},
        {form.removeSelectedButton, "removeSelectedButton"},
        {form.removeAllButton, "removeAllButton"},
        {form.moveToTopButton, "moveToTopButton"},
        {form.moveUpButton, "moveUpButton"},
        {form.moveDownButton, "moveDownButton"},
        {form.moveToBottomButton, "moveToBottomButton"},
        {form.saveConfigurationButton, "saveConfigurationButton"},
        {form.buildInsertOrderButton, "buildInsertOrderButton"},
        {form.buildDeleteOrderButton, "buildDeleteOrderButton"},
        {form.writeDeleteScriptButton, "writeDeleteScriptButton"},
        {form.closeButton, "closeButton"},
        {form.changeConnectionButton, "changeConnectionButton"},
        {form.progressLabel, "progressLabel"},
        {form.scriptFileDialog, "scriptFileDialog"},
    };
    // Ties the member pointers to the names that findChild uses below. The save dialog is in this
    // list although it is no control on the form.
    for (const auto& [widget, name] : members) {
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(name));
    }

    for (const ControlSpec& control : Controls) {
        SCOPED_TRACE(control.name);
        // findChild searches nested children too, so the parent check matters: geometry is
        // relative to the parent, and the table's numbers are window coordinates.
        QWidget* widget = form.findChild<QWidget*>(QString::fromLatin1(control.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), &form);
        EXPECT_EQ(widget->geometry(), control.geometry);
        const QFont font = widget->font();
        // QFont::family gives the requested family, not the one the system puts in its place, so
        // this holds where the font is not installed.
        EXPECT_EQ(font.family(), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(font.pointSize(), 8);
        EXPECT_EQ(font.bold(), control.kind == Kind::ListBox);
        // The substitute font shows Chinese.
        EXPECT_TRUE(QFontMetrics(font).inFont(QChar(0x6570)));
        switch (control.kind) {
            case Kind::Label: {
                // The cast gives null for a widget of another class, which is how the kind is
                // checked. Visibility is left out here because progressLabel starts hidden.
                auto* label = qobject_cast<QLabel*>(widget);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), QString::fromUtf8(control.caption));
                EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
                break;
            }
            case Kind::Button: {
                auto* button = qobject_cast<QPushButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), QString::fromUtf8(control.caption));
                EXPECT_TRUE(button->icon().isNull());
                EXPECT_TRUE(button->isVisible());
                break;
            }
            case Kind::ListBox: {
                auto* listBox = qobject_cast<QListWidget*>(widget);
                ASSERT_NE(listBox, nullptr);
                EXPECT_EQ(listBox->selectionMode(), QAbstractItemView::ExtendedSelection);
                // Rows in the order lists carry meaning by their position, so Qt must not sort
                // them.
                EXPECT_FALSE(listBox->isSortingEnabled());
                break;
            }
        }
    }
}

TEST_F(MainWindowLayout, ProgressLabelIsHiddenAndCutsItsTextOff) {
    MainWindow& form = world.showWindow();
    EXPECT_FALSE(form.progressLabel->isVisible());
    EXPECT_FALSE(form.progressLabel->wordWrap());
    // 200 characters in 242 pixels would leave about 1.2 pixels for a glyph, so the text cannot
    // fit. The label must still keep its rectangle and not grow over the buttons that start at x
    // 484.
    form.progressLabel->setText(QString(200, u'表'));
    form.progressLabel->show();
    EXPECT_EQ(form.progressLabel->geometry(), QRect(215, 584, 242, 23));
}

TEST_F(MainWindowLayout, TabOrderRunsFromChangeConnectionWhichHasTheFocus) {
    MainWindow& form = world.showWindow();
    // Qt reports a focus widget for the active window, so the wait must succeed before focusWidget
    // is compared or given to keyClick.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.changeConnectionButton);

    const std::vector<QWidget*> expected = {
        form.changeConnectionButton,
        form.saveConfigurationButton,
        form.addAllButton,
        form.addSelectedButton,
        form.removeSelectedButton,
        form.removeAllButton,
        form.moveToTopButton,
        form.moveUpButton,
        form.moveDownButton,
        form.moveToBottomButton,
        form.writeInsertScriptButton,
        form.databaseTables,
        form.chosenTables,
        form.buildInsertOrderButton,
        form.insertOrder,
        form.deleteOrder,
        form.closeButton,
        form.buildDeleteOrderButton,
        form.writeDeleteScriptButton,
        // The added controls come after the specified ones.
        form.tableFilterBox,
        form.scriptOptionsButton,
    };
    // The focus chain, and the Tab key itself, walk the controls in this order and back to the
    // start.
    std::vector<QWidget*> chain;
    QWidget* widget = form.changeConnectionButton;
    // nextInFocusChain runs in a ring, so the loop ends on reaching its first button again. The
    // chain can also hold widgets that Tab passes over, hence the filter by window, focus policy
    // and visibility.
    do {
        if (widget->window() == &form && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisibleTo(&form)) {
            chain.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != form.changeConnectionButton);
    EXPECT_EQ(chain, expected);

    // The index wraps: with 21 entries the first Tab must reach expected[1], and the last one 21 %
    // 21 = 0, the start again. The key goes to the widget that has the focus at that moment, so a
    // control that kept Tab for itself would fail here.
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i % expected.size()]) << "after tab " << i;
    }
}

TEST_F(MainWindowLayout, SaveDialogAsksForScriptFilesWithoutSuffixAndConfirmsOverwriting) {
    MainWindow& form = world.showWindow();
    EXPECT_EQ(form.scriptFileDialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(form.scriptFileDialog->nameFilters(),
              QStringList{QStringLiteral("数据库脚本 (*.sql)")});
    // With no default suffix the dialog appends nothing to a typed name.
    EXPECT_TRUE(form.scriptFileDialog->defaultSuffix().isEmpty());
    // The option is a negative one: unset means that the dialog itself asks before replacing a
    // file.
    EXPECT_FALSE(form.scriptFileDialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_FALSE(form.scriptFileDialog->isVisible());
}

}  // namespace
}  // namespace ds
