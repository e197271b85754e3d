// The window while a command waits on the server (the test double stalls on cue): the busy
// cursor shows and the window repaints, input starts nothing, and Esc (or closing the window)
// stops the command, leaving the lists and the chosen file as they were.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "ConnectionDialog.h"
#include "InterruptibleEngine.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

// The order lists' read of every foreign key of the database.
constexpr const char* ForeignKeyRead = " from sysforeignkeys b join sysobjects f ";

// Starts each test with a shown window whose lists came from files. A test sets a stall on the
// engine, prepares a StepsWhen, then clicks. The click returns only once the command has ended, so
// whatever has to happen during the wait belongs in the steps, and the results are checked after
// the click.
class MainWindowBusy : public ::testing::Test {
protected:
    // The files have to exist before showWindow, which loads them. The row "old" is one no build
    // would produce, so finding it later proves the delete order was left alone. A message at
    // startup fails the assertion and skips the test body.
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        world.writeList("TablesList.ini", {"A", "B", "C"});
        world.writeList("InsertTablesList.ini", {"A", Separator, "B", Separator});
        world.writeList("DeleteTablesList.ini", {"old", Separator});
        form = &world.showWindow();
        ASSERT_TRUE(world.messages.messages.empty());
    }
    // The condition StepsWhen waits for: at least one call is held up inside the test engine.
    bool stalled() const { return world.engine->stalledCount() > 0; }

    MainWindowWorld world;
    // Borrowed from world, which owns the window.
    MainWindow* form = nullptr;
};

TEST_F(MainWindowBusy, StalledOrderListShowsTheBusyCursorTakesNoInputAndEscStopsIt) {
    // Set before the click, so that the command's own read is the one that hangs.
    world.engine->stallStatementsContaining(ForeignKeyRead);
    PaintCounter painted(*form);
    // The steps fill these locals during the stall; they are compared after the click has
    // returned.
    bool busy = false;
    int paintsBefore = 0;
    std::size_t statementsDuringStall = 0;
    StepsWhen during([this] { return stalled(); },
                     {[&] {
                          busy = BusyCursorShown();
                          // Snapshot during the stall: had the later clicks started a command, its
                          // statements would make the log longer than this.
                          statementsDuringStall = world.engine->statementLog().size();
                          paintsBefore = painted.paints;
                          // update() merely queues a paint, so the counter rises only if events
                          // are still handled while the command waits.
                          form->update();
                      },
                      [&] {
                          // A user's clicks and keys meanwhile start nothing.
                          QTest::mouseClick(form->buildInsertOrderButton, Qt::LeftButton);
                          QTest::mouseClick(form->removeAllButton, Qt::LeftButton);
                          QTest::keyClicks(form->tableFilterBox, QStringLiteral("zz"));
                      },
                      [&] { QTest::keyClick(form, Qt::Key_Escape); }});
    QTest::mouseClick(form->buildDeleteOrderButton, Qt::LeftButton);
    // Without this check the test could pass emptily: if nothing stalled, no step ran and no input
    // was tried.
    ASSERT_TRUE(during.done());

    EXPECT_TRUE(busy);
    EXPECT_GT(painted.paints, paintsBefore) << "the window did not repaint while it waited";
    EXPECT_EQ(world.engine->statementLog().size(), statementsDuringStall);
    EXPECT_TRUE(form->tableFilterBox->text().isEmpty());
    // Shows that the click on removeAllButton was dropped, as the empty filter text above does for
    // the typed keys.
    EXPECT_EQ(ListTexts(*form->chosenTables), (Texts{"A", "B", "C"}));
    // Stopped: the list as before, no box, the label says so, the cursor is back.
    EXPECT_EQ(ListTexts(*form->deleteOrder), (Texts{"old", Separator}));
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_TRUE(form->progressLabel->isVisible());
    EXPECT_EQ(form->progressLabel->text(), QStringLiteral("已停止"));
    // Qt stacks override cursors, so null here means that each one set was also restored.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->commandRunner().busy());

    // The engine takes statements again: the next command runs to its end.
    world.engine->clearStalls();
    form->chosenTables->selectAll();
    QTest::mouseClick(form->buildDeleteOrderButton, Qt::LeftButton);
    // C references B and B references A, so the rows that refer to others go first: C, B, then A,
    // in a single group.
    EXPECT_EQ(ListTexts(*form->deleteOrder), (Texts{"C", "B", "A", Separator}));
    EXPECT_FALSE(form->progressLabel->isVisible());
}

TEST_F(MainWindowBusy, EscEndsAStalledExportAndTheFileStaysAsItWas) {
    const std::filesystem::path target = world.path("seed.sql");
    // The target already exists, so a stopped export has old content it could damage.
    world.writeFile("seed.sql", "yesterday's script\r\n");
    world.chooser.answer = target;
    // The insert order is A, separator, B, separator: the export is past A when it hangs on B.
    world.engine->stallStatementsContaining("select * from [B]");
    QString label;
    // The label has to be read during the stall, because stopping replaces its text. Esc goes to a
    // list inside the window this time, so the key must work wherever the focus is.
    StepsWhen during([this] { return stalled(); },
                     {[&] { label = form->progressLabel->text(); },
                      [&] { QTest::keyClick(form->insertOrder, Qt::Key_Escape); }});
    QTest::mouseClick(form->writeInsertScriptButton, Qt::LeftButton);
    ASSERT_TRUE(during.done());

    // Separators are not counted: of the four rows two are tables, and B is the second, hence 2/2.
    EXPECT_EQ(label, QStringLiteral("正在生成表[B]的数据脚本（2/2）"));
    EXPECT_EQ(world.readFile("seed.sql"), "yesterday's script\r\n");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(world.directory())) {
        files.push_back(entry.path().filename().string());
    }
    // The target is there once, and no name containing ".datascript-" may remain beside it after
    // the stop.
    EXPECT_EQ(std::count(files.begin(), files.end(), "seed.sql"), 1);
    for (const std::string& file : files) {
        EXPECT_EQ(file.find(".datascript-"), std::string::npos) << file;
    }
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_EQ(form->progressLabel->text(), QStringLiteral("已停止"));

    world.engine->clearStalls();
    QTest::mouseClick(form->writeInsertScriptButton, Qt::LeftButton);
    // The same target is accepted again, so the stopped run left nothing that blocks the next one.
    EXPECT_EQ(world.messages.texts(), Texts{"数据已成功导出到脚本文件seed.sql"});
}

TEST_F(MainWindowBusy, ClosingTheWindowStopsTheCommandAndThenCloses) {
    world.engine->stallStatementsContaining(ForeignKeyRead);
    form->chosenTables->selectAll();
    // close() arrives while the command still waits; it has to end the command before the window
    // can go.
    StepsWhen during([this] { return stalled(); }, {[&] { form->close(); }});
    QTest::mouseClick(form->buildInsertOrderButton, Qt::LeftButton);
    ASSERT_TRUE(during.done());
    EXPECT_EQ(ListTexts(*form->insertOrder), (Texts{"A", Separator, "B", Separator}));
    // The window may hide only after the click has returned, so this keeps handling events until
    // it does.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }));
    EXPECT_TRUE(world.messages.messages.empty());
}

TEST_F(MainWindowBusy, EscGivesUpTheSettingsDialogsStalledConnect) {
    // The program's engine: connects that can be given up.
    InterruptibleEngine interruptible(*world.engine);
    DataModule dm(interruptible);
    dm.connection.setConnectionString(ChainConnectionString());
    RecordingMessageSink messages;
    std::vector<QObject*> refreshes;
    // The callback records who asked for a refresh; an empty list later means OK never took
    // effect.
    ConnectionDialog dialog(dm, messages, [&](QObject* caller) { refreshes.push_back(caller); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    world.engine->stallConnects();
    bool busy = false;
    // The click on Cancel must be ignored while the connect waits. Esc would normally close a
    // dialog, but here it may end only the connect, which is why the dialog is expected to be
    // still visible.
    StepsWhen during([this] { return stalled(); },
                     {[&] { busy = BusyCursorShown(); },
                      [&] { QTest::mouseClick(dialog.cancelButton, Qt::LeftButton); },
                      [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }});
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
    ASSERT_TRUE(during.done());

    EXPECT_TRUE(busy);
    // Given up at once: the dialog stays open, nothing changed, nothing reported.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(refreshes.empty());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(dialog.probeConnection.connected());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The connect given up ends by itself once the server answers; OK then works.
    world.engine->clearStalls();
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
    // Exactly one refresh, from the second OK; the connect given up must not add its own later.
    EXPECT_EQ(refreshes, std::vector<QObject*>{&dialog});
}

TEST_F(MainWindowBusy, EscStopsTheDatabaseListingAndKeepsTheList) {
    RecordingMessageSink messages;
    ConnectionDialog dialog(world.dm, messages, {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    world.engine->stallStatementsContaining("sysdatabases");
    StepsWhen during([this] { return stalled(); },
                     {[&] { QTest::keyClick(dialog.databaseBox, Qt::Key_Escape); }});
    // Backtab from the OK button moves the focus backwards, and that starts the database listing.
    dialog.okButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog.okButton, Qt::Key_Backtab);
    ASSERT_TRUE(during.done());
    // The one entry is the current database; the stopped listing neither removed it nor added
    // others.
    EXPECT_EQ(dialog.databaseBox->count(), 1);
    EXPECT_EQ(dialog.databaseBox->currentText(), QStringLiteral("Db"));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(dialog.isVisible());

    // Opening the list later fetches it.
    world.engine->clearStalls();
    // Handles events still queued from the stopped listing before the popup asks for a new one.
    QCoreApplication::processEvents();
    dialog.databaseBox->showPopup();
    EXPECT_EQ(dialog.databaseBox->count(), 7);
    dialog.databaseBox->hidePopup();
}

}  // namespace
}  // namespace ds
