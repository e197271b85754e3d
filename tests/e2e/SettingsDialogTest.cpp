// The database settings dialog's probe connection through FreeTDS: listing the server's
// databases on entering the database box, a refused login, and OK switching the main
// connection, on the real dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ConnectionDialog.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"

namespace ds::e2e {
namespace {

const std::string ConnectFailed = "数据库连接失败！请检查服务器名称和登录名称及密码！";

// Copies the item texts out, top to bottom, so a list can still be compared after its combo box is
// gone.
std::vector<std::string> Entries(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) {
        out.push_back(box->itemText(i).toStdString());
    }
    return out;
}

class SettingsDialog : public ServedFixtureTest {
protected:
    void SetUp() override { serve(KeysFixture()); }

    // Opens a dialog on the main connection's string `text`, shown and active.
    ConnectionDialog& open(DataModule& target, const std::string& text) {
        target.connection.setConnectionString(text);
        // The new dialog is built before the old one is destroyed, so references from an earlier
        // open dangle once this returns. The callback reads the connection string when it runs,
        // not now, so refreshedWith holds what the main connection was switched to.
        dialog = std::make_unique<ConnectionDialog>(target, messages, [this, &target](QObject*) {
            refreshedWith.push_back(target.connection.connectionString());
        });
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }

    // Enters the box by a real focus change: Backtab from OK must land on databaseBox, so this
    // also depends on the tab order. The ASSERT leaves only this helper; the calling test runs on.
    void tabIntoDatabases() {
        dialog->okButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->okButton, Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->databaseBox);
    }

    // Sends key presses instead of calling setText, so the box sees a user's edit, with textEdited
    // emitted.
    static void typeInto(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }

    RecordingMessageSink messages;
    std::vector<std::string> refreshedWith;
    std::unique_ptr<ConnectionDialog> dialog;
};

TEST_F(SettingsDialog, ListsTheSameDatabasesAsTheDouble) {
    if (IsSkipped()) {
        return;
    }
    open(*doubleDm, doubleConnectionString(FixtureUser, FixturePassword, "Keys"));
    tabIntoDatabases();
    const std::vector<std::string> local = Entries(dialog->databaseBox);

    ConnectionDialog& d = open(*dm, servedConnectionString(FixtureUser, FixturePassword, "Keys"));
    tabIntoDatabases();
    EXPECT_EQ(Entries(d.databaseBox), local);
    // The literal list is needed as well: two empty boxes would also be equal.
    EXPECT_EQ(Entries(d.databaseBox),
              (std::vector<std::string>{"master", "tempdb", "model", "msdb", "Keys"}));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(d.probeConnection.connected());

    // Choose a database and confirm: the main connection takes the probe's string.
    d.databaseBox->setCurrentIndex(4);
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(refreshedWith.size(), 1u);
    // Index 4 is the fifth entry, Keys, the database the dialog started with, so the string comes
    // back unchanged; the single entry in refreshedWith is what shows that OK went through.
    EXPECT_EQ(refreshedWith[0], servedConnectionString(FixtureUser, FixturePassword, "Keys"));
}

TEST_F(SettingsDialog, RefusedLoginIsReported) {
    if (IsSkipped()) {
        return;
    }
    const std::string before = servedConnectionString(FixtureUser, FixturePassword, "Keys");
    ConnectionDialog& d = open(*dm, before);
    typeInto(d.passwordBox, "wrong");
    tabIntoDatabases();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{ConnectFailed});
    EXPECT_TRUE(Entries(d.databaseBox).empty());
    EXPECT_FALSE(d.probeConnection.connected());

    // OK with the same wrong password: refused again, the main connection untouched.
    messages.messages.clear();
    // The refused listing left the box empty, so this entry lands at index 0 and OK has a database
    // to try.
    d.databaseBox->addItem("Keys");
    d.databaseBox->setCurrentIndex(0);
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{ConnectFailed});
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(refreshedWith.empty());
    EXPECT_EQ(dm->connection.connectionString(), before);
    // The log shows that the server itself refused the login, not a connection that failed
    // earlier.
    EXPECT_NE(server().log().find("Login failed for user 'sa'."), std::string::npos);
}

}  // namespace
}  // namespace ds::e2e
