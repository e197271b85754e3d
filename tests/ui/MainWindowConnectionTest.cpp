// Where the lists come from: the caption names the server and database of the listed tables
// (the demo's suffix only while the demo is used), the first start without Conn.ini asks for a
// connection at once and shows no box, and the settings dialog fetches its database list again
// when it is opened after a failed listing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "ConfigFiles.h"
#include "ConnectionDialog.h"
#include "UserTables.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

const std::string ConnectFailed = "数据库连接失败！请检查服务器名称和登录名称及密码！";

// Chooses `database` in the settings dialog that the click opens and confirms.
void SwitchTo(MainWindow& form, const char* database, const char* password = "pw") {
    WhenModalShown([=](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->serverBox->setText(QStringLiteral("localhost"));
        dialog->passwordBox->setText(QString::fromUtf8(password));
        dialog->listDatabases();
        dialog->databaseBox->setCurrentIndex(
            dialog->databaseBox->findText(QString::fromUtf8(database)));
        dialog->okButton->click();
        if (dialog->isVisible()) {
            dialog->cancelButton->click();
        }
    });
    QTest::mouseClick(form.changeConnectionButton, Qt::LeftButton);
}

TEST(MainWindowCaption, NamesTheListedDatabaseAndDropsTheDemoSuffixAfterASwitch) {
    MainWindowWorld world;
    // The demo of this run: no Conn.ini, the connection handed over as scripts/run.sh does.
    MainWindow& form = world.createWindow();
    world.dm.connection.setConnectionString(ChainConnectionString("Db"));
    form.setDemoConnection(ChainConnectionString("Db"));
    form.show();
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_EQ(form.windowTitle(),
              QStringLiteral("数据脚本生成工具 — localhost / Db（演示数据库）"));

    SwitchTo(form, "Other");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据脚本生成工具 — localhost / Other"));
    EXPECT_EQ(ListTexts(*form.databaseTables), (Texts{"X", "Y"}));
    // Saved, it stays the user's connection.
    QTest::mouseClick(form.saveConfigurationButton, Qt::LeftButton);
    EXPECT_TRUE(world.exists("Conn.ini"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据脚本生成工具 — localhost / Other"));

    // A switch whose table list fails leaves the caption on the list that is shown.
    world.messages.clear();
    world.engine->failStatementsContaining("sys.objects", "refused");
    SwitchTo(form, "Db");
    EXPECT_EQ(world.messages.texts(), Texts{"数据库连接失败"});
    EXPECT_EQ(ListTexts(*form.databaseTables), (Texts{"X", "Y"}));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据脚本生成工具 — localhost / Other"));
}

TEST(MainWindowFirstStart, WithoutConnIniTheSettingsDialogAsksForAConnectionAndNoBoxShows) {
    MainWindowWorld world;
    bool noteShown = false;
    QString noteText;
    WhenModalShown([&](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        noteShown = dialog->connectionNeededNote->isVisible();
        noteText = dialog->connectionNeededNote->text();
        // The note fits between the database box and the rule above the buttons.
        EXPECT_GE(dialog->connectionNeededNote->geometry().top(),
                  dialog->databaseBox->geometry().bottom());
        EXPECT_LE(dialog->connectionNeededNote->geometry().bottom(),
                  dialog->buttonDivider->geometry().top());
        dialog->cancelButton->click();
    });
    MainWindow& form = world.showWindow();
    EXPECT_TRUE(form.connectionNeeded());
    // No statement: there is no connection to send one on.
    EXPECT_TRUE(world.engine->statementLog().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return noteShown; }));
    EXPECT_EQ(noteText, QStringLiteral("还没有数据库连接：请先设置要连接的服务器和数据库。"));
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据脚本生成工具"));
    EXPECT_EQ(form.databaseTables->count(), 0);

    // "修改连接" later: the dialog opens without the note, and OK lists the tables.
    SwitchTo(form, "Db");
    EXPECT_FALSE(form.connectionNeeded());
    EXPECT_EQ(ListTexts(*form.databaseTables), (Texts{"A", "B", "C"}));
    EXPECT_TRUE(world.messages.messages.empty());
}

TEST(MainWindowFirstStart, AConnIniThatFailsToLoadKeepsItsBox) {
    MainWindowWorld world;
    world.writeFile("Conn.ini", "Provider=SQLOLEDB.1;Password=ds1:tampered;Data Source=x\r\n");
    MainWindow& form = world.showWindow();
    EXPECT_FALSE(form.connectionNeeded());
    EXPECT_EQ(world.messages.texts(), (Texts{std::string(ConnectionLoadFailedMessage),
                                             std::string(DatabaseConnectionFailedMessage)}));
}

class DatabaseListAfterAFailure : public ::testing::Test {
protected:
    void SetUp() override {
        world.dm.connection.setConnectionString(
            LoginConnectionString("sa", "wrong", "Db", "localhost"));
        dialog = std::make_unique<ConnectionDialog>(world.dm, world.messages, [](QObject*) {});
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    void enterDatabases() {
        dialog->okButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->okButton, Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->databaseBox);
    }
    std::size_t listings() const {
        const Texts sent = world.engine->statementLog();
        return static_cast<std::size_t>(
            std::count(sent.begin(), sent.end(), std::string(statements::Databases)));
    }

    MainWindowWorld world;
    std::unique_ptr<ConnectionDialog> dialog;
};

TEST_F(DatabaseListAfterAFailure, OpeningTheListFetchesItAgain) {
    enterDatabases();
    ASSERT_EQ(world.messages.texts(), Texts{ConnectFailed});
    EXPECT_EQ(dialog->databaseBox->count(), 0);
    // The focus stays in the box; the user fixes the password and opens the list.
    dialog->passwordBox->setText(QStringLiteral("pw"));
    dialog->databaseBox->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    QTest::keyClick(dialog->databaseBox, Qt::Key_F4);
    EXPECT_EQ(dialog->databaseBox->count(), 7);
    EXPECT_EQ(listings(), 1u);
    dialog->databaseBox->hidePopup();

    // Once listed, opening the list again does not fetch it again.
    QCoreApplication::processEvents();
    QTest::keyClick(dialog->databaseBox, Qt::Key_F4);
    EXPECT_EQ(listings(), 1u);
    dialog->databaseBox->hidePopup();
    EXPECT_EQ(world.messages.texts(), Texts{ConnectFailed});
}

TEST_F(DatabaseListAfterAFailure, AFailureAgainShowsItsBoxOnceAndNoList) {
    enterDatabases();
    world.messages.clear();
    QCoreApplication::processEvents();
    dialog->databaseBox->showPopup();
    EXPECT_EQ(world.messages.texts(), Texts{ConnectFailed});
    EXPECT_EQ(dialog->databaseBox->count(), 0);
}

}  // namespace
}  // namespace ds
