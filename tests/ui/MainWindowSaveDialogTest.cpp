// The script commands' save dialog as the user meets it: Qt's own texts in Chinese, and a
// question before an existing file is replaced, answered through the real buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "QtMessageSink.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

// Drives Qt's own dialogs while they are open. A test arms a handler with WhenModalShown and then
// clicks the delete script button; that click returns once the dialog has closed, so handlers copy
// what they see into locals that are checked afterwards. The overwrite question opens inside the
// save dialog's accept click, so its handler must be armed before that click. SetUp leaves table C
// as the sole entry of the delete order, which makes this constant the whole script that a save
// writes.
const std::string DeleteScript = "delete from [C]\r\n";

class MainWindowSaveDialog : public ::testing::Test {
protected:
    // The files must be in place before the window is built. It is built here without
    // world.chooser, so the command goes to the window's real scriptFileDialog.
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        world.writeList("TablesList.ini", {});
        world.writeList("InsertTablesList.ini", {});
        world.writeList("DeleteTablesList.ini", {"C"});
        form = std::make_unique<MainWindow>(world.dm, world.messages, world.directory());
        form->show();
        ASSERT_TRUE(world.messages.messages.empty());
        target = world.path("data.sql");
        // The temporary stream closes at the end of the statement, so the bytes are written before
        // the test goes on. The text differs from DeleteScript, which shows whether the file was
        // replaced.
        std::ofstream(target, std::ios::binary) << "an insert script\r\n";
    }
    // Clicks "生成删除脚本" and, in the real save dialog, runs `before`, types the target's path
    // and presses the dialog's accept button; `then` runs afterwards and must close the dialog
    // if it is still open.
    void saveThroughTheDialog(const std::function<void(QFileDialog&)>& before,
                              const std::function<void(QFileDialog&)>& then) {
        // The lambda refers to the parameters; they stay valid because the click below runs it
        // before this method returns.
        WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_EQ(dialog, form->scriptFileDialog);
            // An object name inside Qt's own dialog widget; a native system dialog would have no
            // such child.
            auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(fileName, nullptr);
            // A handler for the question has to be armed by now, because click() below does not
            // return until a question it raised is answered.
            before(*dialog);
            fileName->setText(QString::fromStdString(target.string()));
            acceptButton(*dialog)->click();
            then(*dialog);
        });
        QTest::mouseClick(form->writeDeleteScriptButton, Qt::LeftButton);
    }
    // Finds the button by its standard button code, not by its translated text; gives null when
    // the dialog has no button box.
    static QPushButton* acceptButton(QFileDialog& dialog) {
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
    }

    MainWindowWorld world;
    // Declared after world, so it is destroyed first, while the dm and messages it was given still
    // exist.
    std::unique_ptr<MainWindow> form;
    std::filesystem::path target;
};

// Copies of what the box showed, since the box is gone when the test compares them. seen stays
// false if no question came.
struct SeenQuestion {
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString defaultButton;
    QStringList buttons;
};

// Answers the next question box with the button `answer` after noting what it showed.
void AnswerQuestion(SeenQuestion& seen, QMessageBox::StandardButton answer) {
    // seen is captured by reference and must outlive the dialog; answer is copied because this
    // function returns before the box appears.
    WhenModalShown([&seen, answer](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen.seen = true;
        seen.icon = box->icon();
        seen.text = box->text();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
        }
        box->button(answer)->click();
    });
}

TEST_F(MainWindowSaveDialog, ShowsTheFileListsColumnsWhole) {
    int dateWidth = 0;
    int dateNeeds = 0;
    int columnsEnd = 0;
    int viewWidth = 0;
    WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(files, nullptr);
        // The folder is read in the background; data.sql is in it.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) > 0; }));
        QHeaderView* header = files->header();
        // Column 3 of Qt's file system model is the modification date, after name, size and type.
        dateWidth = header->sectionSize(3);
        dateNeeds =
            files->sizeHintForIndex(files->model()->index(0, 3, files->rootIndex())).width();
        // The right edge of the date column inside the viewport: a column that starts at 400 and
        // is 120 wide ends at 520, and a viewport of 500 would cut it off and fail the test.
        columnsEnd = header->sectionViewportPosition(3) + dateWidth;
        viewWidth = files->viewport()->width();
        dialog->reject();
    });
    QTest::mouseClick(form->writeDeleteScriptButton, Qt::LeftButton);
    EXPECT_GE(dateWidth, dateNeeds);
    EXPECT_LE(columnsEnd, viewWidth);
}

TEST_F(MainWindowSaveDialog, SpeaksChinese) {
    QString title, lookIn, save, cancel;
    WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_EQ(dialog, form->scriptFileDialog);
        title = dialog->windowTitle();
        lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
        save = acceptButton(*dialog)->text();
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    QTest::mouseClick(form->writeDeleteScriptButton, Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("另存为"));
    EXPECT_EQ(lookIn, QStringLiteral("查找范围："));
    // The ampersand marks the shortcut letter and is part of text().
    EXPECT_EQ(save, QStringLiteral("保存(&S)"));
    EXPECT_EQ(cancel, QStringLiteral("取消"));
}

TEST_F(MainWindowSaveDialog, AsksBeforeReplacingAFile) {
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool dialogStaysOpen;
        std::string content;
        std::vector<RecordedMessage> messages;
    };
    const Case cases[] = {
        {"No keeps the file and the dialog open",
         QMessageBox::No,
         true,
         "an insert script\r\n",
         {}},
        {"Yes replaces it",
         QMessageBox::Yes,
         false,
         DeleteScript,
         {{MessageKind::Information, "删除脚本已成功导出到脚本文件data.sql"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written anew for each case, so the order of the cases does not matter.
        std::ofstream(target, std::ios::binary | std::ios::trunc) << "an insert script\r\n";
        world.messages.clear();
        SeenQuestion question;
        bool stayedOpen = false;
        saveThroughTheDialog([&](QFileDialog&) { AnswerQuestion(question, c.answer); },
                             [&](QFileDialog& dialog) {
                                 // After No the dialog is still up and must be rejected, or the
                                 // click that opened it would not return; after Yes it has already
                                 // closed.
                                 stayedOpen = dialog.isVisible();
                                 if (stayedOpen) {
                                     dialog.reject();
                                 }
                             });
        ASSERT_TRUE(question.seen);
        EXPECT_EQ(question.icon, QMessageBox::Warning);
        EXPECT_EQ(question.text, QStringLiteral("data.sql 已存在。\n您想要替换它吗？"));
        // Enter answers No.
        EXPECT_EQ(question.defaultButton, QStringLiteral("否(&N)"));
        EXPECT_EQ(question.buttons,
                  (QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}));
        EXPECT_EQ(stayedOpen, c.dialogStaysOpen);
        EXPECT_EQ(MainWindowWorld::ReadBytes(target), c.content);
        EXPECT_EQ(world.messages.messages, c.messages);
    }
}

TEST_F(MainWindowSaveDialog, ANewFileIsWrittenWithoutAQuestion) {
    target = world.path("new.sql");
    // Starts as true, so the check below also fails when the handler did not run.
    bool stayedOpen = true;
    saveThroughTheDialog([](QFileDialog&) {},
                         [&](QFileDialog& dialog) { stayedOpen = dialog.isVisible(); });
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(MainWindowWorld::ReadBytes(target), DeleteScript);
}

// Saves pictures of the dialogs where DATASCRIPT_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb to see them as on a desktop): the save dialog, its question, a failure
// box with its details open, and a start-up box.
TEST_F(MainWindowSaveDialog, Screenshots) {
    const QString folder = qEnvironmentVariable("DATASCRIPT_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "DATASCRIPT_SCREENSHOT_DIR is not set";
    }
    const auto saveAs = [&](QWidget& widget, const char* name) {
        // The wait runs the event loop, which gives the window time to paint before it is grabbed.
        QTest::qWait(200);
        EXPECT_TRUE(widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
    };
    saveThroughTheDialog(
        [&](QFileDialog& dialog) {
            saveAs(dialog, "save-dialog.png");
            // Armed before the accept click, which raises the question because data.sql exists.
            WhenModalShown([&](QWidget* modal) {
                saveAs(*modal, "save-dialog-question.png");
                qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
            });
        },
        [](QFileDialog& dialog) { dialog.reject(); });

    QtMessageSink sink("Datascript");
    WhenModalShown([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            // QMessageBox gives ActionRole to the button that unfolds the details; it is clicked
            // first so that the picture shows the text.
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                button->click();
            }
        }
        saveAs(*box, "failure-details.png");
        box->button(QMessageBox::Ok)->click();
    });
    sink.informationBox("导出数据到脚本文件失败",
                        "Cannot create file /home/user/scripts/data.sql: Permission denied");
    WhenModalShown([&](QWidget* modal) {
        saveAs(*modal, "start-up-box.png");
        // With its caption bar, where a window manager runs.
        const QRect frame = modal->frameGeometry().adjusted(-4, -4, 4, 4);
        // grab() above draws just the widget, so the screen itself is captured here to include the
        // window manager's frame. The rectangle is widened by 4 pixels on each side: 300 x 150 at
        // (100, 100) becomes 308 x 158 at (96, 96).
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .save(QDir(folder).filePath(QStringLiteral("start-up-box-framed.png"))));
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    sink.plainBox("数据库连接失败", "Login failed for user 'sa'.");
}

}  // namespace
}  // namespace ds
