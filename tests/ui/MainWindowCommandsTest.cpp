// The main window's commands through their buttons, on the test double: the two order lists,
// the two scripts written to a chosen file (and through the real save dialog), saving the
// configuration, and the settings dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "ConfigFiles.h"
#include "ConnectionDialog.h"
#include "UserTables.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

// A std::string copy, so that it can be joined with + in the expected texts. It has to stay above
// InsertScript, which uses it while being initialised.
const std::string Dash(GroupSeparator);

// Gives each test a connected window with no list files, so the tests fill the lists themselves
// through choose(). The buttons are clicked as a user would, and the results are read from the
// lists, the recorded messages and the files in the world's directory.
class MainWindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        form = &world.showWindow();
        ASSERT_TRUE(world.messages.messages.empty());
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Replaces the chosen tables and selects each row, the state in which the tests click the
    // order buttons.
    void choose(const Texts& tables) {
        SetTexts(*form->chosenTables, tables);
        form->chosenTables->selectAll();
    }

    MainWindowWorld world;
    // Borrowed from world and valid only as long as world keeps that window.
    MainWindow* form = nullptr;
};

// Inserting puts referenced tables first, deleting puts referencing tables first, and a separator
// closes each group. Choosing C gives A, B, C for inserting, but C alone for deleting, as nothing
// references it. With A, B and C chosen, deleting starts from A and takes in C and B, so the later
// two add no group. In the fourth case the separator is skipped and "C" counts as a repeat of "c",
// whose spelling is kept.
TEST_F(MainWindowCommands, OrderListsFollowTheForeignKeys) {
    struct Case {
        Texts chosen;
        Texts insertOrder;
        Texts deleteOrder;
    };
    // B references A, C references B.
    const Case cases[] = {
        {{"C"}, {"A", "B", "C", Dash}, {"C", Dash}},
        {{"A"}, {"A", Dash}, {"C", "B", "A", Dash}},
        {{"A", "B", "C"}, {"A", Dash, "B", Dash, "C", Dash}, {"C", "B", "A", Dash}},
        {{"c", Dash, "C"}, {"A", "B", "c", Dash}, {"c", Dash}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chosen));
        choose(c.chosen);
        // Marks the delete order, so that building the insert order can be seen to leave it alone.
        // In the last case it also shows that building from nothing empties the list.
        SetTexts(*form->deleteOrder, {"old"});
        click(form->buildInsertOrderButton);
        EXPECT_EQ(ListTexts(*form->insertOrder), c.insertOrder);
        EXPECT_EQ(ListTexts(*form->deleteOrder), Texts{"old"});
        // A selection in the insert order must not influence the delete order, which is built from
        // the chosen tables.
        form->insertOrder->selectAll();
        click(form->buildDeleteOrderButton);
        EXPECT_EQ(ListTexts(*form->deleteOrder), c.deleteOrder);
        EXPECT_EQ(ListTexts(*form->insertOrder), c.insertOrder);
        EXPECT_TRUE(SelectedRows(*form->deleteOrder).empty());
        EXPECT_FALSE(form->progressLabel->isVisible());
        EXPECT_EQ(ListTexts(*form->chosenTables), c.chosen);
    }
    EXPECT_TRUE(world.messages.messages.empty());
}

TEST_F(MainWindowCommands, FailingOrderListQueryIsReportedAndKeepsTheOldList) {
    // Known old content, to tell a list that was kept from one that was cleared or half filled.
    SetTexts(*form->insertOrder, {"old", Dash});
    choose({"A", "B"});
    // The text is given without a full stop; the report is expected to add one.
    world.engine->failStatementsContaining("sysforeignkeys", "Communication link failure");
    click(form->buildInsertOrderButton);
    EXPECT_EQ(world.messages.messages,
              (std::vector<RecordedMessage>{{MessageKind::Report, "Communication link failure."}}));
    EXPECT_EQ(ListTexts(*form->insertOrder), (Texts{"old", Dash}));
    EXPECT_TRUE(form->progressLabel->isVisible());
    // The label names the table and counts it among the chosen tables.
    EXPECT_EQ(form->progressLabel->text(), QStringLiteral("正在处理表A（1/2）"));
    // The window stays usable: the next run hides the label again.
    world.engine->clearFailures();
    click(form->buildInsertOrderButton);
    // B needs A, but A already stands in the first group, so B forms a group of its own.
    EXPECT_EQ(ListTexts(*form->insertOrder), (Texts{"A", Dash, "B", Dash}));
    EXPECT_FALSE(form->progressLabel->isVisible());
}

// Starts with filled order lists and an empty folder for the scripts.
class MainWindowScripts : public MainWindowCommands {
protected:
    // Does not call the base SetUp, which would show the window before the list files exist and
    // leave its lists empty.
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        world.writeList("TablesList.ini", {"C"});
        world.writeList("InsertTablesList.ini", {"A", "B", "C", Dash});
        // Holds the awkward rows for the delete script: a separator, a name containing a bracket
        // and an empty name.
        world.writeList("DeleteTablesList.ini", {"C", Dash, "a]b", "", "B"});
        form = &world.showWindow();
        ASSERT_TRUE(world.messages.messages.empty());
        // Kept apart from the .ini files in the world's directory, so that counting its entries
        // counts script output alone.
        outFolder = world.directory() / "out";
        std::filesystem::create_directory(outFolder);
    }
    std::filesystem::path outFolder;
};

// The script for the order A, B, C, separator. A's rows are wrapped in IDENTITY_INSERT, B's are
// not, and C adds no INSERT. The quote in It's is doubled. A separator line follows the rows of A
// and those of B, although the list holds just one, after C.
const std::string InsertScript =
    "SET IDENTITY_INSERT [A] ON\r\n"
    "INSERT [A] ([Id],[Name]) VALUES (1,N'a')\r\n"
    "INSERT [A] ([Id],[Name]) VALUES (2,N'It''s')\r\n"
    "SET IDENTITY_INSERT [A] OFF\r\n" +
    Dash + "\r\nINSERT [B] ([Id],[AId]) VALUES (10,1)\r\n" + Dash + "\r\n";

// One statement for each row except the separator. A closing bracket inside a name is doubled, so
// a]b becomes [a]]b], and the empty row keeps its line as [].
const std::string DeleteScript =
    "delete from [C]\r\ndelete from [a]]b]\r\ndelete from []\r\ndelete from [B]\r\n";

// The cases share one folder and depend on their order: the third writes over the file that the
// second created.
TEST_F(MainWindowScripts, BothScriptsAreWrittenToTheChosenFile) {
    struct Case {
        const char* name;
        // A pointer to a member, because the table is written without naming a window;
        // form->*c.button picks the actual button.
        QPushButton* MainWindow::*button;
        const char* fileName;
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {"insert script", &MainWindow::writeInsertScriptButton, "data.sql", InsertScript,
         "数据已成功导出到脚本文件data.sql"},
        {"delete script, a name without extension", &MainWindow::writeDeleteScriptButton, "delete",
         DeleteScript, "删除脚本已成功导出到脚本文件delete"},
        {"insert script over an existing file", &MainWindow::writeInsertScriptButton, "delete",
         InsertScript, "数据已成功导出到脚本文件delete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both recorders keep adding up, so they are emptied to let each case compare exact
        // contents.
        world.messages.clear();
        world.chooser.initialDirectories.clear();
        world.chooser.answer = outFolder / c.fileName;
        click(form->*c.button);
        EXPECT_EQ(MainWindowWorld::ReadBytes(outFolder / c.fileName), c.content);
        EXPECT_EQ(world.messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Information, c.message}}));
        // The choice starts in the program's directory each time, even after a script went to
        // outFolder.
        EXPECT_EQ(world.chooser.initialDirectories,
                  std::vector<std::filesystem::path>{world.directory()});
        EXPECT_FALSE(form->progressLabel->isVisible());
    }
    // Three runs used two names, so two files; a leftover working file would make it more.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outFolder), {}), 2);
}

TEST_F(MainWindowScripts, CancellingTheChoiceDoesNothing) {
    // An empty answer stands for a cancelled choice.
    world.chooser.answer.reset();
    click(form->writeInsertScriptButton);
    click(form->writeDeleteScriptButton);
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_FALSE(form->progressLabel->isVisible());
    EXPECT_TRUE(form->progressLabel->text().isEmpty());
    // Both buttons did ask, so the missing output comes from the cancelling and not from clicks
    // that did nothing.
    EXPECT_EQ(world.chooser.initialDirectories.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(outFolder));
}

TEST_F(MainWindowScripts, FailingTableLeavesNoFileAndTheLabelNamingIt) {
    // The unknown table stands between two good ones, so the export fails after A has been handled
    // and before B.
    SetTexts(*form->insertOrder, {"A", Dash, "Missing", "B", Dash});
    world.chooser.answer = outFolder / "data.sql";
    click(form->writeInsertScriptButton);
    EXPECT_EQ(world.messages.messages,
              (std::vector<RecordedMessage>{{MessageKind::Information, "导出数据到脚本文件失败"}}));
    // Not even a partial script with A's rows may stay behind.
    EXPECT_TRUE(std::filesystem::is_empty(outFolder));
    EXPECT_TRUE(form->progressLabel->isVisible());
    // Separators are left out of the count: A, Missing and B make three, and Missing is the
    // second.
    EXPECT_EQ(form->progressLabel->text(), QStringLiteral("正在生成表[Missing]的数据脚本（2/3）"));
}

TEST_F(MainWindowScripts, FileThatCannotBeCreatedShowsTheFailureMessageBesideAnEmptyLabel) {
    // An earlier command leaves its last text in the hidden label.
    form->chosenTables->selectAll();
    click(form->buildInsertOrderButton);
    // Checks the starting point: without old text in the label, the empty label expected at the
    // end would prove nothing.
    ASSERT_EQ(form->progressLabel->text(), QStringLiteral("正在处理表C（1/1）"));
    ASSERT_FALSE(form->progressLabel->isVisible());
    world.messages.clear();

    // The parent folder does not exist, so creating the file has to fail.
    world.chooser.answer = outFolder / "no such folder" / "delete.sql";
    click(form->writeDeleteScriptButton);
    EXPECT_EQ(
        world.messages.messages,
        (std::vector<RecordedMessage>{{MessageKind::Information, "导出删除脚本到脚本文件失败"}}));
    EXPECT_TRUE(form->progressLabel->isVisible());
    // The old text about table C must be gone by the time the label becomes visible again.
    EXPECT_TRUE(form->progressLabel->text().isEmpty()) << form->progressLabel->text().toStdString();
}

// This window is given no chooser, so it asks through its own scriptFileDialog.
TEST_F(MainWindowScripts, SaveDialogOpensBesideTheProgramAndEachCommandOffersItsOwnLastFile) {
    // The window's own save dialog, answered from inside its event loop.
    MainWindow own(world.dm, world.messages, world.directory());
    own.show();
    const QString chosen = QString::fromStdString((outFolder / "picked").string());
    QStringList filters;
    QString openedIn;
    // Has to be set up before the click, which does not return until the dialog closes. A failing
    // ASSERT in here leaves just the lambda, and the checks after the click still run.
    WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_EQ(dialog, own.scriptFileDialog);
        filters = dialog->nameFilters();
        openedIn = dialog->directory().absolutePath();
        // Typed into the file name box, as a user would.
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The name belongs to a widget inside Qt's own file dialog, so the lookup works only with
        // that dialog and not with a native one.
        ASSERT_NE(fileName, nullptr);
        fileName->setText(chosen);
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(own.writeDeleteScriptButton, Qt::LeftButton);
    EXPECT_EQ(filters, QStringList{QStringLiteral("数据库脚本 (*.sql)")});
    EXPECT_EQ(openedIn, QString::fromStdString(world.directory().string()));
    EXPECT_EQ(MainWindowWorld::ReadBytes(outFolder / "picked"), DeleteScript);
    ASSERT_FALSE(world.messages.messages.empty());
    // The messages were not cleared after this window was shown, so only the newest one is looked
    // at.
    EXPECT_EQ(world.messages.messages.back().text, "删除脚本已成功导出到脚本文件picked");

    // Each command offers its own last file: the insert script none (an Enter must not put an
    // insert script where the delete script went), the delete script the file it wrote.
    // Cancelling writes nothing.
    world.messages.clear();
    // Clicks the button, reads the file name the dialog offers and cancels. The click blocks until
    // reject(), so offered is filled by the time it is returned.
    const auto offeredBy = [&](QPushButton* button) {
        QString offered;
        WhenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            offered = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            dialog->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return offered;
    };
    // A null QString equals an empty one, so this holds for an empty name box.
    EXPECT_EQ(offeredBy(own.writeInsertScriptButton), QString());
    // The bare name is offered, without its folder.
    EXPECT_EQ(offeredBy(own.writeDeleteScriptButton), QStringLiteral("picked"));
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_EQ(MainWindowWorld::ReadBytes(outFolder / "picked"), DeleteScript);
}

// Saves, then starts a second window on the same directory, so both the file contents and their
// reading back are covered.
TEST_F(MainWindowCommands, SavingWritesTheListsAndTheConnectionForTheNextStart) {
    // With C first, its insert group A, B, C already includes B. For deleting, C stands alone and
    // B follows in a second group, since C is already listed.
    choose({"C", "B"});
    click(form->buildInsertOrderButton);
    click(form->buildDeleteOrderButton);
    world.messages.clear();
    click(form->saveConfigurationButton);
    EXPECT_EQ(world.messages.messages,
              (std::vector<RecordedMessage>{
                  {MessageKind::Plain, std::string(ConfigurationSavedMessage)}}));
    EXPECT_EQ(world.readFile("TablesList.ini"), "C\r\nB\r\n");
    EXPECT_EQ(world.readFile("InsertTablesList.ini"), "A\r\nB\r\nC\r\n" + Dash + "\r\n");
    EXPECT_EQ(world.readFile("DeleteTablesList.ini"), "C\r\n" + Dash + "\r\nB\r\n" + Dash + "\r\n");
    const std::string conn = world.readFile("Conn.ini");
    // The password must not be stored as plain text, yet the next start has to recover it: the
    // connection string is compared in full below.
    EXPECT_EQ(conn.find("Password=pw;"), std::string::npos) << conn;
    EXPECT_NE(conn.find("User ID=sa"), std::string::npos) << conn;

    // The next start connects with the saved connection and shows the saved lists.
    world.form.reset();
    world.messages.clear();
    // The first window has just been destroyed, so the fixture's form no longer points to a live
    // window; from here on the test uses next.
    MainWindow& next = world.showWindow();
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_EQ(world.dm.connection.connectionString(), ChainConnectionString());
    EXPECT_EQ(ListTexts(*next.databaseTables), (Texts{"A", "B", "C"}));
    EXPECT_EQ(ListTexts(*next.chosenTables), (Texts{"C", "B"}));
    EXPECT_EQ(ListTexts(*next.insertOrder), (Texts{"A", "B", "C", Dash}));
    EXPECT_EQ(ListTexts(*next.deleteOrder), (Texts{"C", Dash, "B", Dash}));
}

TEST_F(MainWindowCommands, SavingWhereNoFileCanBeCreatedShowsTheGeneralErrorReport) {
    // Never created, so that the very first file of the save fails.
    const std::filesystem::path missing = world.directory() / "missing";
    MainWindow elsewhere(world.dm, world.messages, missing);
    world.messages.clear();
    QTest::mouseClick(elsewhere.saveConfigurationButton, Qt::LeftButton);
    // One report, naming TablesList.ini: saving stops at the first file it cannot create and does
    // not go on to the others.
    EXPECT_EQ(world.messages.messages,
              (std::vector<RecordedMessage>{
                  {MessageKind::Report,
                   "Cannot create file " + (missing / "TablesList.ini").string() + "."}}));
    // Saving must not create the missing folder by itself.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A Conn.ini that failed to load (here a tampered password) still holds the user's connection:
// saving keeps it, and says so, until the settings dialog sets a new connection.
TEST(MainWindowSaving, ConnIniThatFailedToLoadIsKeptUntilANewConnectionIsSet) {
    // Uses no fixture, because the damaged Conn.ini has to be in place before the window is shown.
    MainWindowWorld world;
    const std::string stored =
        "Provider=SQLOLEDB.1;Password=ds1:tampered;Persist Security Info=True;User "
        "ID=sa;Initial Catalog=Db;Data Source=localhost\r\n";
    world.writeFile("Conn.ini", stored);
    MainWindow& form = world.showWindow();
    // Two messages in this order: the stored connection could not be loaded, and then there was no
    // connection to the database.
    ASSERT_EQ(world.messages.texts(), (Texts{std::string(ConnectionLoadFailedMessage),
                                             std::string(DatabaseConnectionFailedMessage)}));

    SetTexts(*form.chosenTables, {"A"});
    world.messages.clear();
    QTest::mouseClick(form.saveConfigurationButton, Qt::LeftButton);
    const std::string kept(ConfigurationSavedMessage);
    // The expected text is the usual one with its first part exchanged: substr drops as many bytes
    // as ConnSavedLine has, and ConnFileKeptMessage takes their place. This relies on
    // ConfigurationSavedMessage beginning with ConnSavedLine.
    EXPECT_EQ(world.messages.texts(), Texts{std::string(ConnFileKeptMessage) +
                                            kept.substr(std::string_view(ConnSavedLine).size())});
    // Conn.ini stays as it was to the byte, while the lists are still saved.
    EXPECT_EQ(world.readFile("Conn.ini"), stored);
    EXPECT_EQ(world.readFile("TablesList.ini"), "A\r\n");

    WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->serverBox->setText(QStringLiteral("localhost"));
        dialog->passwordBox->setText(QStringLiteral("pw"));
        // Fills the box first; findText gives -1 for an entry that is not there, and no database
        // would then be selected.
        dialog->listDatabases();
        dialog->databaseBox->setCurrentIndex(dialog->databaseBox->findText(QStringLiteral("Db")));
        dialog->okButton->click();
    });
    QTest::mouseClick(form.changeConnectionButton, Qt::LeftButton);
    // Drops whatever the change of connection reported, so that only the saving is compared.
    world.messages.clear();
    QTest::mouseClick(form.saveConfigurationButton, Qt::LeftButton);
    EXPECT_EQ(world.messages.texts(), Texts{std::string(ConfigurationSavedMessage)});
    const std::string conn = world.readFile("Conn.ini");
    // With a new connection set, the file is no longer protected and is replaced.
    EXPECT_NE(conn, stored);
    EXPECT_NE(conn.find("Initial Catalog=Db"), std::string::npos) << conn;
    EXPECT_EQ(conn.find("Password=pw"), std::string::npos) << conn;
}

// List files from the Windows program hold GBK bytes; they are shown decoded and saved back byte
// for byte, through editing too. Bytes that are not GB18030 either are kept as well.
TEST(MainWindowSaving, ListFilesInALegacyCodePageKeepTheirBytes) {
    MainWindowWorld world;
    world.writeConnIni(ChainConnectionString());
    const std::string order = "\xb6\xa9\xb5\xa5";     // 订单
    const std::string customer = "\xbf\xcd\xbb\xa7";  // 客户
    const std::string broken = "\xff\xfe";
    world.writeFile("TablesList.ini", order + "\r\n" + customer + "\r\nA\r\n" + broken + "\r\n");
    const std::string insert = customer + "\r\n" + order + "\r\n" + Dash + "\r\n";
    world.writeFile("InsertTablesList.ini", insert);
    world.writeFile("DeleteTablesList.ini", "");
    MainWindow& form = world.showWindow();
    const Texts shown = ListTexts(*form.chosenTables);
    // Four rows show that the unreadable line was not dropped. How that line looks on screen is
    // left open; only its bytes are checked, after saving.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "订单");
    EXPECT_EQ(shown[1], "客户");

    // Rows count from zero, so this moves the second line above the first. The saved file must
    // show the new order with the original bytes, which means that they travel with the row.
    SelectRows(*form.chosenTables, {1});
    QTest::mouseClick(form.moveUpButton, Qt::LeftButton);  // "向上"
    world.messages.clear();
    QTest::mouseClick(form.saveConfigurationButton, Qt::LeftButton);
    ASSERT_EQ(world.messages.texts(), Texts{std::string(ConfigurationSavedMessage)});
    EXPECT_EQ(world.readFile("TablesList.ini"),
              customer + "\r\n" + order + "\r\nA\r\n" + broken + "\r\n");
    // This list was not edited and has to come back unchanged.
    EXPECT_EQ(world.readFile("InsertTablesList.ini"), insert);
}

TEST_F(MainWindowCommands, SettingsDialogSwitchesTheDatabaseAndRefreshesTheWindow) {
    // A decoy written after the window has loaded: if changing the database read the files again,
    // A would turn up in the chosen list.
    world.writeList("TablesList.ini", {"A"});
    choose({"C"});
    click(form->buildInsertOrderButton);

    // Cancel changes nothing.
    QPointer<QWidget> first;
    WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The dialog belongs to the window that opened it.
        EXPECT_EQ(dialog->parentWidget(), form);
        first = dialog;
        dialog->cancelButton->click();
    });
    click(form->changeConnectionButton);
    // Still set, so the dialog did open, and closing it has not yet deleted it.
    ASSERT_FALSE(first.isNull());
    // Deferred deletion waits for the event loop, so it is carried out here by hand; the QPointer
    // then turns null, which shows that the cancelled dialog is not kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(ListTexts(*form->chosenTables), Texts{"C"});
    EXPECT_EQ(world.dm.connection.connectionString(), ChainConnectionString());

    // A new dialog, filled afresh; OK with another database empties the lists without reading
    // the files and lists the new database's tables.
    QString server;
    WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Read before anything is typed, to show that a new dialog is filled from the current
        // connection.
        server = dialog->serverBox->text();
        dialog->userBox->setText(QStringLiteral("sa"));
        dialog->passwordBox->setText(QStringLiteral("pw"));
        dialog->listDatabases();
        dialog->databaseBox->setCurrentIndex(
            dialog->databaseBox->findText(QStringLiteral("Other")));
        dialog->okButton->click();
    });
    click(form->changeConnectionButton);
    EXPECT_EQ(server, QStringLiteral("localhost"));
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_NE(world.dm.connection.connectionString().find("Initial Catalog=Other"),
              std::string::npos);
    EXPECT_EQ(ListTexts(*form->databaseTables), (Texts{"X", "Y"}));
    // Empty, and not A: the tables chosen for the old database are dropped and the file is left
    // unread.
    EXPECT_EQ(form->chosenTables->count(), 0);
    EXPECT_EQ(form->insertOrder->count(), 0);
    EXPECT_EQ(form->deleteOrder->count(), 0);
}

TEST(MainWindowDemo, SavingOnTheDemoKeepsTheListsAndWritesNoConnIniUntilAnotherConnection) {
    // As a demo run starts: no Conn.ini, the demo's connection handed to the window.
    MainWindowWorld world;
    // Created without being shown, because the connection has to be set before the window appears.
    MainWindow& form = world.createWindow();
    world.dm.connection.setConnectionString(ChainConnectionString());
    // The window gets the same string as the data module, so that it can tell the demo's
    // connection from one the user sets later.
    form.setDemoConnection(ChainConnectionString());
    form.show();
    world.messages.clear();
    SetTexts(*form.chosenTables, {"C"});
    form.saveConfigurationButton->click();
    ASSERT_EQ(world.messages.messages.size(), 1u);
    // rfind with position 0 tests for a beginning: the message must start with the demo notice,
    // and what follows is left open.
    EXPECT_EQ(world.messages.messages[0].text.rfind(std::string(DemoConnNotSavedMessage), 0), 0u)
        << world.messages.messages[0].text;
    EXPECT_EQ(world.readFile("TablesList.ini"), "C\r\n");
    EXPECT_FALSE(world.exists("Conn.ini"));

    // Switched to another database through the settings dialog: that one is saved.
    WhenModalShown([](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Nothing is typed here; server and login stay as the dialog filled them in from the
        // demo's connection.
        dialog->listDatabases();
        dialog->databaseBox->setCurrentIndex(
            dialog->databaseBox->findText(QStringLiteral("Other")));
        dialog->okButton->click();
    });
    form.changeConnectionButton->click();
    world.messages.clear();
    form.saveConfigurationButton->click();
    // The usual message without the demo notice: after the change the connection counts as the
    // user's own and Conn.ini is written.
    EXPECT_EQ(world.messages.messages,
              (std::vector<RecordedMessage>{
                  {MessageKind::Plain, std::string(ConfigurationSavedMessage)}}));
    EXPECT_TRUE(world.exists("Conn.ini"));
}

}  // namespace
}  // namespace ds
