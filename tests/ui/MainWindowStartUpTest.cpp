// Start-up and the refresh: Conn.ini handed to the main connection while the window is created,
// the list files loaded and the table list filled when it is shown, the refresh run again by the
// settings dialog, and the messages of each failure.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "ConfigFiles.h"
#include "SampleFixture.h"
#include "UserTables.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

// Reading Conn.ini and opening the connection fail separately: a file of zero bytes gives both
// messages in this order, while a refused login gives only the second.
const RecordedMessage ConnLoadFailed{MessageKind::Plain, "加载数据库连接配置失败"};
const RecordedMessage ConnectFailed{MessageKind::Plain, "数据库连接失败"};

// "C" before "A", with "B" left out, is an order that neither sorting nor copying the table list
// A, B, C would give, so a match shows that the entries came from TablesList.ini.
const Texts SavedChosen = {"C", "A"};
// The separators are entries of their own in both order lists. "B" stands here although
// SavedChosen lacks it, so these lists must come from their own files and not be worked out from
// the chosen list.
const Texts SavedInsert = {"A", "B", "C", std::string(GroupSeparator)};
const Texts SavedDelete = {"C", std::string(GroupSeparator), "B", std::string(GroupSeparator)};

TEST(MainWindowStartUp, LoadsConnectionAndListsAsTheFilesAllow) {
    // Each value picks what the switch below writes to Conn.ini before the window exists.
    enum ConnIni { NoConnIni, ZeroBytes, OnlyBreak, Db, TwoLines, WrongPassword, EmptyDatabase };
    struct Case {
        const char* name;
        ConnIni connIni;
        // Says which list files are written. The cases show that loading goes in the order
        // TablesList, InsertTablesList, DeleteTablesList and ends at the first missing file:
        // without InsertTablesList.ini the delete list stays empty too, although its file is
        // there.
        bool tablesList, insertList, deleteList;
        // The exact messages in the order they must appear; an empty vector demands that none is
        // shown.
        std::vector<RecordedMessage> messages;
        Texts source, chosen, insertOrder, deleteOrder;
    };
    // The tables of the database that ChainConnectionString() names when called without an
    // argument. The table list shows them just in the cases where connecting succeeds and the
    // database has tables.
    const Texts all = {"A", "B", "C"};
    const Case cases[] = {
        {"everything saved", Db, true, true, true, {}, all, SavedChosen, SavedInsert, SavedDelete},
        {"no Conn.ini: no message (the settings dialog asks for a connection), the lists "
         "still loaded",
         NoConnIni,
         true,
         true,
         true,
         {},
         {},
         SavedChosen,
         SavedInsert,
         SavedDelete},
        {"Conn.ini of zero bytes",
         ZeroBytes,
         false,
         false,
         false,
         {ConnLoadFailed, ConnectFailed},
         {},
         {},
         {},
         {}},
        {"Conn.ini holding only a line break: an empty connection string",
         OnlyBreak,
         false,
         false,
         false,
         {ConnectFailed},
         {},
         {},
         {},
         {}},
        {"Conn.ini with a second line: only the first counts",
         TwoLines,
         false,
         false,
         false,
         {},
         all,
         {},
         {},
         {}},
        {"a refused login",
         WrongPassword,
         true,
         true,
         true,
         {ConnectFailed},
         {},
         SavedChosen,
         SavedInsert,
         SavedDelete},
        {"a database without user tables", EmptyDatabase, false, false, false, {}, {}, {}, {}, {}},
        {"no list files", Db, false, false, false, {}, all, {}, {}, {}},
        {"TablesList.ini missing: all three lists stay empty",
         Db,
         false,
         true,
         true,
         {},
         all,
         {},
         {},
         {}},
        {"InsertTablesList.ini missing: only the chosen list",
         Db,
         true,
         false,
         true,
         {},
         all,
         SavedChosen,
         {},
         {}},
        {"DeleteTablesList.ini missing",
         Db,
         true,
         true,
         false,
         {},
         all,
         SavedChosen,
         SavedInsert,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, because the cases with missing files depend on nothing being
        // left from the case before.
        MainWindowWorld world;
        switch (c.connIni) {
            case NoConnIni:
                // A missing file is not the same as an empty one: here no message is expected, for
                // zero bytes there are two.
                break;
            case ZeroBytes:
                world.writeFile("Conn.ini", "");
                break;
            case OnlyBreak:
                // The line break makes a first line that can be read, though it is empty. Loading
                // therefore succeeds and only the connecting fails, which leaves one message
                // instead of two.
                world.writeFile("Conn.ini", "\r\n");
                break;
            case Db:
                world.writeConnIni(ChainConnectionString());
                break;
            case TwoLines:
                // "Other" holds the tables X and Y, as the refresh test below shows, so finding A,
                // B, C proves that the second line was not used.
                world.writeFile("Conn.ini", ChainConnectionString() + "\r\n" +
                                                ChainConnectionString("Other") + "\r\n");
                break;
            case WrongPassword:
                // The string itself loads well and fails only when the login is tried. The table
                // list stays empty, yet the saved lists are still filled: they do not depend on a
                // connection.
                world.writeConnIni(LoginConnectionString("sa", "wrong", "Db"));
                break;
            case EmptyDatabase:
                // A database without tables is not a failure: the table list is empty and no
                // message appears.
                world.writeConnIni(ChainConnectionString("Empty"));
                break;
        }
        if (c.tablesList) {
            world.writeList("TablesList.ini", SavedChosen);
        }
        if (c.insertList) {
            world.writeList("InsertTablesList.ini", SavedInsert);
        }
        if (c.deleteList) {
            world.writeList("DeleteTablesList.ini", SavedDelete);
        }

        // The files have to be in place by now, since creating the window takes in Conn.ini and
        // showing it reads the lists.
        MainWindow& form = world.showWindow();
        EXPECT_EQ(world.messages.messages, c.messages);
        EXPECT_EQ(Texts(c.source), ListTexts(*form.databaseTables));
        EXPECT_EQ(Texts(c.chosen), ListTexts(*form.chosenTables));
        EXPECT_EQ(Texts(c.insertOrder), ListTexts(*form.insertOrder));
        EXPECT_EQ(Texts(c.deleteOrder), ListTexts(*form.deleteOrder));
        EXPECT_TRUE(form.isVisible());
        // A child of a hidden window never counts as visible, so this check has meaning only
        // because the window was found visible just before.
        EXPECT_FALSE(form.progressLabel->isVisible());
        // Nothing was written at start-up.
        EXPECT_EQ(world.exists("TablesList.ini"), c.tablesList);
    }
}

// The whole statement log is compared, so an extra statement, a changed order or a missing line
// break after the first query fails the test.
TEST(MainWindowStartUp, SendsTheTableQueryAsItStandsAndListsOnlyUserTables) {
    MainWindowWorld world(SampleFixtureJson);
    world.writeConnIni(LoginConnectionString("sa", "secret", "Shop"));
    MainWindow& form = world.showWindow();
    EXPECT_TRUE(world.messages.messages.empty());
    // The table query as it stands, then the tooltips' query of schemas and row counts.
    EXPECT_EQ(world.engine->statementLog(), (Texts{std::string(UserTablesQuery) + "\r\n",
                                                   std::string(statements::TableDetails)}));
    // sysdiagrams, shipped and published tables are left out; the two Orders of the schemas
    // dbo and archive stand side by side; names sort without regard to letter case.
    EXPECT_EQ(ListTexts(*form.databaseTables),
              (Texts{"a]b, [c].d 订单", "bonus", "Customers", "OrderLines", "Orders", "Orders",
                     "Parts", "Staff"}));
}

// Shows each message with whether the main window was on the screen at that moment.
class WindowProbeSink final : public MessageSink {
public:
    // Can be set only after the window is built, because the window's constructor already takes
    // the sink. While it is null, each message is recorded as shown with no window on the screen.
    QWidget* window = nullptr;
    std::vector<std::pair<std::string, bool>> seen;

protected:
    // All four kinds of box end in record, which keeps the text and drops the second argument, as
    // only the moment of the message matters here.
    void showErrorBox(const std::string& text, const std::string&) override { record(text); }
    void showPlainBox(const std::string& text, const std::string&) override { record(text); }
    void showInformationBox(const std::string& text, const std::string&) override { record(text); }
    void showErrorReport(const std::string& text, const std::string&) override { record(text); }

private:
    void record(const std::string& text) {
        // The native window is asked because a QWidget already counts as visible while its show
        // event runs, before anything is on the screen. The handle is null until the native window
        // has been created, hence the check before it is used.
        const bool onScreen =
            window && window->windowHandle() && window->windowHandle()->isVisible();
        seen.emplace_back(text, onScreen);
    }
};

TEST(MainWindowStartUp, BothMessagesAppearBeforeTheWindowDoes) {
    MainWindowWorld world;
    world.writeFile("Conn.ini", "");
    WindowProbeSink probe;
    // Built directly, not through world.showWindow(), so that the messages go to the probe.
    MainWindow form(world.dm, probe, world.directory());
    // Must come before show(): the connection is tried only then, and with a null window the
    // second message would be recorded as false whatever the screen showed.
    probe.window = &form;
    form.show();
    EXPECT_EQ(probe.seen, (std::vector<std::pair<std::string, bool>>{
                              {"加载数据库连接配置失败", false}, {"数据库连接失败", false}}));
    EXPECT_TRUE(form.windowHandle()->isVisible());
}

TEST(MainWindowStartUp, ConnectionStringIsHandedOverWithoutConnecting) {
    MainWindowWorld world;
    world.writeConnIni(ChainConnectionString());
    // Creates the window without showing it, which separates the handing over of the string from
    // the connecting that showing brings.
    world.createWindow();
    EXPECT_EQ(world.dm.connection.connectionString(), ChainConnectionString());
    EXPECT_FALSE(world.dm.connection.connected());
    // The count also rules out a connection that was opened and closed again, which connected()
    // alone would not reveal.
    EXPECT_EQ(world.engine->connectCount(), 0u);
    EXPECT_TRUE(world.messages.messages.empty());
}

class MainWindowRefresh : public ::testing::Test {
protected:
    // Each test starts from a shown window with a working connection, all three saved lists loaded
    // and row 1, "B", selected in the table list.
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        world.writeList("TablesList.ini", SavedChosen);
        world.writeList("InsertTablesList.ini", SavedInsert);
        world.writeList("DeleteTablesList.ini", SavedDelete);
        world.showWindow();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on from a
        // start-up that had already shown a message.
        ASSERT_TRUE(world.messages.messages.empty());
        SelectRows(*world.form->databaseTables, {1});
    }
    MainWindowWorld world;
    QObject dialog;  // stands for the settings dialog as caller
};

TEST_F(MainWindowRefresh, ForAnotherCallerEmptiesTheListsAndListsTheNewDatabase) {
    // Closed first, so that the refresh has to open a connection with the new string and cannot go
    // on using the old database.
    world.dm.connection.disconnect();
    world.dm.connection.setConnectionString(ChainConnectionString("Other"));
    // The argument decides what happens to the three saved lists: for any object but the window
    // they are emptied and stay so, for the window itself they are loaded from the files.
    world.form->refreshLists(&dialog);
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_EQ(ListTexts(*world.form->databaseTables), (Texts{"X", "Y"}));
    // The list files are not read again.
    EXPECT_EQ(world.form->chosenTables->count(), 0);
    EXPECT_EQ(world.form->insertOrder->count(), 0);
    EXPECT_EQ(world.form->deleteOrder->count(), 0);
}

TEST_F(MainWindowRefresh, ForTheWindowItselfReadsTheListFilesAgain) {
    // Emptied by hand, so that SavedChosen can only have come back from the file.
    world.form->chosenTables->clear();
    world.form->refreshLists(world.form.get());
    EXPECT_EQ(ListTexts(*world.form->chosenTables), SavedChosen);
    // This list was still full before the refresh, so a load that added to the old entries would
    // show each of them twice.
    EXPECT_EQ(ListTexts(*world.form->insertOrder), SavedInsert);
}

TEST_F(MainWindowRefresh, FailingTableQueryKeepsTheTableListAsItWas) {
    struct Case {
        const char* name;
        // Sets up the failure on the engine just before the refresh, after the fixture has already
        // filled the table list once.
        std::function<void(DoubleEngine&)> cue;
    };
    const Case cases[] = {
        {"the connection is lost", [](DoubleEngine& e) { e.loseConnectionAfter(0); }},
        {"the rows cannot be read", [](DoubleEngine& e) { e.loseConnectionAfterRows(1); }},
        {"the server refuses the query",
         [](DoubleEngine& e) { e.failStatementsContaining("sys.objects", "refused"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window and one message record, so the message of the case before has
        // to go first.
        world.messages.clear();
        c.cue(*world.engine);
        world.form->refreshLists(&dialog);
        EXPECT_EQ(world.messages.messages, std::vector<RecordedMessage>{ConnectFailed});
        // With the connection lost after one row, a list filled row by row would now hold less
        // than A, B, C. The old entries may therefore be replaced only when all rows have been
        // read.
        EXPECT_EQ(ListTexts(*world.form->databaseTables), (Texts{"A", "B", "C"}));
        // The row selected in SetUp must last through all three failures, so putting equal names
        // back in is not enough if the selection is lost.
        EXPECT_EQ(SelectedRows(*world.form->databaseTables), std::vector<int>{1});
        // The chosen list is emptied for this caller even though the query fails; only the table
        // list is kept.
        EXPECT_EQ(world.form->chosenTables->count(), 0);
        // Both kinds of failure are undone, or the next case would fail for the cause of this one.
        world.engine->restoreConnection();
        world.engine->clearFailures();
    }
}

TEST(MainWindowClose, BtnCloseClosesTheWindowWithoutAQuestion) {
    MainWindowWorld world;
    world.writeConnIni(ChainConnectionString());
    MainWindow& form = world.showWindow();
    form.addSelectedButton->click();  // an unsaved change
    // Only messages that come up during the closing should count.
    world.messages.clear();
    QTest::mouseClick(form.closeButton, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(world.messages.messages.empty());
    // Closing does not save: no list file existed before, and none may appear.
    EXPECT_FALSE(world.exists("TablesList.ini"));
}

}  // namespace
}  // namespace ds
