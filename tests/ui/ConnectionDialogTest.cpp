// The database settings dialog on the offscreen platform, against the test double: reading the
// main connection's string on opening, the mode states, listing the server's databases on
// entering the database box, and OK switching the main connection only after the probe
// connected with the same string.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ConnectionDialog.h"
#include "ConnectionForm.h"
#include "QtMessageSink.h"
#include "TestFixtures.h"

namespace ds {
namespace {

// The password of bob holds = and ;, the characters that separate items in a connection string, so
// it survives only if it is quoted on writing and unquoted on reading.
constexpr const char* Fixture = R"({
    "server": "srv",
    "integratedSecurity": true,
    "logins": [{"name": "sa", "password": "pw"}, {"name": "bob", "password": "a=b;c"}],
    "databases": [{"name": "Shop", "tables": []}, {"name": "Hr", "tables": []}]
})";

// The dialog's messages are compared in full with these texts, so a change of wording there has to
// be made here too.
const std::string NoServer = "您可能没有选择服务器！";
const std::string NoDatabase = "您没有选择相应的数据库！";
const std::string ConnectFailed = "数据库连接失败！请检查服务器名称和登录名称及密码！";

// The listing in the order the server gives it: four system databases, then those of the fixture.
// Tests choose by position, so index 4 is Shop and index 5 is Hr.
const std::vector<std::string> ServerDatabases = {"master", "tempdb", "model",
                                                  "msdb",   "Shop",   "Hr"};

// Reads the entries in the order shown, so comparing the result checks order and number as well as
// names.
std::vector<std::string> Entries(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) {
        out.push_back(box->itemText(i).toStdString());
    }
    return out;
}

// Reads the Disabled colour group whatever state the box is in, so the tests see how that group is
// set for enabled boxes too.
QColor BaseColour(const QWidget* box) {
    return box->palette().color(QPalette::Disabled, QPalette::Base);
}

// Takes the Base role, the background of text boxes, and not the palette role called Window.
QColor WindowColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

// The grey that a text box is expected to take on when its mode gives it no use.
QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

// One test's world: a server double, the data module on it, recorded messages and refreshes.
class ConnectionDialogTest : public testing::Test {
protected:
    // A snapshot taken inside the refresh callback. Copying the values at that moment lets a test
    // see what the main connection looked like when the refresh was asked for, not what became of
    // it later.
    struct Refresh {
        QObject* caller = nullptr;
        std::string connectionString;
        bool mainConnected = false;
    };

    // Opens a dialog on the main connection's string `text`, shown and active.
    ConnectionDialog& open(const std::string& text, MessageSink* sink = nullptr) {
        // Has to come before the dialog is made, because the dialog reads this string on opening.
        dm.connection.setConnectionString(text);
        // Replaces the dialog of an earlier call. The new one is built first and the old one then
        // destroyed, so a reference that an earlier `open` returned must not be used after this.
        dialog = std::make_unique<ConnectionDialog>(
            dm, sink ? *sink : messages, [this](QObject* caller) {
                refreshes.push_back(
                    {caller, dm.connection.connectionString(), dm.connection.connected()});
            });
        dialog->show();
        // An EXPECT, because the ASSERT macros can be used only in functions that return nothing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }

    // Moves the focus into the database box with the keyboard, back from the OK button.
    void tabIntoDatabases() {
        // The database box comes just before OK in the tab order, so one Backtab from OK enters
        // it. The real key press matters: the dialog tells entering by keyboard from a focus that
        // merely comes back.
        dialog->okButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->okButton, Qt::Key_Backtab);
        // A failed ASSERT leaves this helper but not the test that called it, which runs on.
        ASSERT_EQ(QApplication::focusWidget(), dialog->databaseBox);
    }

    // Types through key events, as a user would, so the box's handling of edits takes part, which
    // setText would not guarantee.
    void typeInto(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }

    // The order of these members matters: `dm` is built on the engine, so the engine must be made
    // before it and destroyed after it.
    std::unique_ptr<DoubleEngine> engine = LoadFixture(Fixture);
    DataModule dm{*engine};
    RecordingMessageSink messages;
    std::vector<Refresh> refreshes;
    // Declared last and so destroyed first, while the data module, the messages and the refresh
    // list that it refers to still exist.
    std::unique_ptr<ConnectionDialog> dialog;
};

TEST_F(ConnectionDialogTest, WindowHasTheControlsAtTheirPlaces) {
    ConnectionDialog& d = open("Provider=SQLOLEDB.1");
    EXPECT_EQ(d.windowTitle(), QStringLiteral("数据库设置"));
    EXPECT_EQ(d.frameGeometry().size(), QSize(382, 365));
    // The window keeps its title but has neither a close button nor a system menu, which leaves OK
    // and Cancel as the ways out.
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowTitleHint);
    EXPECT_EQ(d.font().families().value(0), QStringLiteral("宋体"));
    // A size in pixels, not points, so the text keeps its proportion to the fixed pixel geometry
    // below.
    EXPECT_EQ(d.font().pixelSize(), 12);

    // Used for the controls and again for the labels. An empty caption belongs to a control that
    // is no button, and it is not compared.
    struct Place {
        QWidget* control;
        const char* name;
        QRect geometry;
        QString caption;
    };
    const Place places[] = {
        {d.serverBox, "serverBox", {72, 55, 249, 20}, {}},
        {d.windowsLogin, "windowsLogin", {72, 107, 241, 17}, "使用 Windows NT 集成安全模式(&W)"},
        {d.serverLogin, "serverLogin", {72, 131, 241, 17}, "使用指定的用户名称和密码(&U)"},
        {d.userBox, "userBox", {144, 156, 172, 20}, {}},
        {d.passwordBox, "passwordBox", {144, 183, 172, 20}, {}},
        {d.blankPassword, "blankPassword", {72, 209, 137, 17}, "空白密码(&B)"},
        {d.databaseBox, "databaseBox", {69, 252, 245, 20}, {}},
        {d.buttonDivider, "buttonDivider", {15, 288, 334, 2}, {}},
        {d.okButton, "okButton", {88, 304, 80, 22}, "确定"},
        {d.cancelButton, "cancelButton", {216, 304, 80, 22}, "取消"},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.control->objectName(), QString::fromLatin1(p.name));
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
        // The cast gives null for the text boxes, the combo box and the divider, which have no
        // caption to check.
        if (auto* button = qobject_cast<QAbstractButton*>(p.control)) {
            EXPECT_EQ(button->text(), p.caption) << p.name;
        }
    }
    // Labels keep their place; they may be larger where the installed font needs it.
    const Place labels[] = {
        {d.introCaption,
         "introCaption",
         {30, 13, 241, 12},
         "指定下列数据以连接到 SQL Server 数据："},
        {d.serverCaption, "serverCaption", {40, 35, 169, 13}, "1.输入或选择服务器名称(&E)"},
        {d.loginCaption, "loginCaption", {40, 85, 169, 13}, "2.输入登录服务器的信息:"},
        {d.userCaption, "userCaption", {72, 161, 69, 12}, "用户名称(&U)"},
        {d.passwordCaption, "passwordCaption", {72, 186, 42, 12}, "密码(&P)"},
        {d.databaseCaption, "databaseCaption", {43, 233, 169, 13}, "3.在服务器上选择数据库"},
    };
    for (const Place& p : labels) {
        auto* label = static_cast<QLabel*>(p.control);
        EXPECT_EQ(label->text(), p.caption) << p.name;
        EXPECT_EQ(label->pos(), p.geometry.topLeft()) << p.name;
        EXPECT_GE(label->width(), p.geometry.width()) << p.name;
        EXPECT_GE(label->height(), p.geometry.height()) << p.name;
    }
    // The mnemonics in these captions, such as &E, move the focus only through the buddy; without
    // one, the key would do nothing.
    EXPECT_EQ(d.serverCaption->buddy(), d.serverBox);
    EXPECT_EQ(d.userCaption->buddy(), d.userBox);
    EXPECT_EQ(d.passwordCaption->buddy(), d.passwordBox);

    // Tab order from the server box, which has the focus at opening.
    EXPECT_EQ(QApplication::focusWidget(), d.serverBox);
    const std::vector<QWidget*> order = {d.serverBox,   d.windowsLogin, d.serverLogin,
                                         d.userBox,     d.passwordBox,  d.blankPassword,
                                         d.databaseBox, d.okButton,     d.cancelButton};
    std::vector<QWidget*> chain;
    // Qt's focus chain is a ring that also holds widgets Tab does not stop at, so those are passed
    // over. The walk ends on coming back to the first stop, and the limit of 20 ends it if that
    // never happens.
    for (QWidget* w = d.serverBox; chain.size() < 20; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            if (!chain.empty() && w == chain.front()) {
                break;
            }
            chain.push_back(w);
        }
    }
    EXPECT_EQ(chain, order);

    EXPECT_EQ(d.passwordBox->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.passwordBox->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                d.passwordBox),
              '*');
    EXPECT_FALSE(d.databaseBox->isEditable());
    // QDialog presses a default or autoDefault button on Enter. With both off on both buttons,
    // Enter cannot accept or cancel by accident.
    EXPECT_FALSE(d.okButton->isDefault() || d.okButton->autoDefault());
    EXPECT_FALSE(d.cancelButton->isDefault() || d.cancelButton->autoDefault());
}

TEST_F(ConnectionDialogTest, EnterAndEscapeDoNothing) {
    ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    // The list type is spelled out because the three pointers have different types, from which
    // none could be deduced.
    for (QWidget* target :
         std::initializer_list<QWidget*>{d.serverBox, d.okButton, d.cancelButton}) {
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    // Visibility has to be checked as well as the result: QDialog::Rejected is 0, the same value
    // as for a dialog that has not finished.
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(ConnectionDialogTest, OpeningReadsTheMainConnectionString) {
    struct Case {
        const char* name;
        std::string text;
        bool login;
        const char* server;
        const char* user;
        const char* password;
        std::vector<std::string> databases;
    };
    // Anything that does not ask for integrated security opens in login mode, with the user sa if
    // the string names none. The integrated form fills in the server alone: its database is not
    // put into the list.
    const Case cases[] = {
        {"login form",
         LoginConnectionString("bob", "pw", "Shop", "srv"),
         true,
         "srv",
         "bob",
         "pw",
         {"Shop"}},
        {"login form, quoted values",
         BuildConnectionString({LoginMode::Login, "s;rv", "o'neil", "a=b;c", "Db;Name"}),
         true,
         "s;rv",
         "o'neil",
         "a=b;c",
         {"Db;Name"}},
        {"integrated form", IntegratedConnectionString("Shop", "srv"), false, "srv", "", "", {}},
        {"provider only", "Provider=SQLOLEDB.1", true, "", "sa", "", {}},
        {"empty", "", true, "", "sa", "", {}},
        {"ends with ;", "Data Source=srv;User ID=u;", true, "srv", "u", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionDialog& d = open(c.text);
        EXPECT_EQ(d.serverLogin->isChecked(), c.login);
        EXPECT_EQ(d.windowsLogin->isChecked(), !c.login);
        EXPECT_EQ(d.serverBox->text().toStdString(), c.server);
        EXPECT_EQ(d.userBox->text().toStdString(), c.user);
        EXPECT_EQ(d.passwordBox->text().toStdString(), c.password);
        for (QLineEdit* box : {d.userBox, d.passwordBox}) {
            EXPECT_EQ(box->isEnabled(), c.login);
            // The background follows the mode along with the enabled state, so an unusable box
            // looks like part of the dialog's surface.
            EXPECT_EQ(BaseColour(box), c.login ? WindowColour() : ButtonFaceColour());
        }
        EXPECT_EQ(d.blankPassword->isEnabled(), c.login);
        EXPECT_FALSE(d.blankPassword->isChecked());
        // Only the database named in the string is listed at opening, and it is selected. The full
        // list needs a connection, and the count below shows that opening makes none.
        EXPECT_EQ(Entries(d.databaseBox), c.databases);
        EXPECT_EQ(d.databaseBox->currentIndex(), c.databases.empty() ? -1 : 0);
        EXPECT_EQ(QApplication::focusWidget(), d.serverBox);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(engine->connectCount(), 0u);
    }
}

TEST_F(ConnectionDialogTest, ModesAndBlankPasswordSetTheBoxes) {
    ConnectionDialog& d = open(LoginConnectionString("bob", "pw", "Shop", "srv"));
    // What each login state below has in common: an editable user box, an empty password and a
    // usable check box. Only the user and whether the password can be typed differ.
    auto expectLoginBoxes = [&](const char* user, bool passwordEnabled) {
        EXPECT_EQ(d.userBox->text().toStdString(), user);
        EXPECT_TRUE(d.userBox->isEnabled());
        EXPECT_EQ(BaseColour(d.userBox), WindowColour());
        EXPECT_EQ(d.passwordBox->text(), QString());
        EXPECT_EQ(d.passwordBox->isEnabled(), passwordEnabled);
        EXPECT_EQ(BaseColour(d.passwordBox), passwordEnabled ? WindowColour() : ButtonFaceColour());
        EXPECT_TRUE(d.blankPassword->isEnabled());
    };

    QTest::mouseClick(d.blankPassword, Qt::LeftButton);
    ASSERT_TRUE(d.blankPassword->isChecked());
    // Ticking the blank password empties and locks the password box but leaves the user alone.
    expectLoginBoxes("bob", false);

    QTest::mouseClick(d.windowsLogin, Qt::LeftButton);
    ASSERT_TRUE(d.windowsLogin->isChecked());
    for (QLineEdit* box : {d.userBox, d.passwordBox}) {
        EXPECT_EQ(box->text(), QString());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(BaseColour(box), ButtonFaceColour());
    }
    EXPECT_FALSE(d.blankPassword->isEnabled());
    // Integrated mode locks the check box without removing its tick, which is how the next step
    // comes to have a tick beside an enabled password box.
    EXPECT_TRUE(d.blankPassword->isChecked());

    // Login mode again: "sa", an empty enabled password, though the check box is still ticked.
    QTest::mouseClick(d.serverLogin, Qt::LeftButton);
    ASSERT_TRUE(d.serverLogin->isChecked());
    expectLoginBoxes("sa", true);
    EXPECT_TRUE(d.blankPassword->isChecked());

    // A click on the selected mode changes nothing.
    typeInto(d.passwordBox, "typed");
    // Were this click treated as a change of mode, it would empty the password again, as the
    // switch above did.
    QTest::mouseClick(d.serverLogin, Qt::LeftButton);
    EXPECT_EQ(d.passwordBox->text(), QStringLiteral("typed"));

    // Removing the tick enables the password box and keeps its text.
    QTest::mouseClick(d.blankPassword, Qt::LeftButton);
    EXPECT_FALSE(d.blankPassword->isChecked());
    EXPECT_TRUE(d.passwordBox->isEnabled());
    EXPECT_EQ(d.passwordBox->text(), QStringLiteral("typed"));

    // Neither touches the server box or the database list.
    EXPECT_EQ(d.serverBox->text(), QStringLiteral("srv"));
    // The listed database stays although the login changed; it is fetched anew only when the
    // database box is entered.
    EXPECT_EQ(Entries(d.databaseBox), std::vector<std::string>{"Shop"});
    EXPECT_EQ(d.databaseBox->currentIndex(), 0);
}

TEST_F(ConnectionDialogTest, EnteringTheDatabaseBoxListsTheServersDatabases) {
    ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    tabIntoDatabases();
    EXPECT_EQ(Entries(d.databaseBox), ServerDatabases);
    // The listing replaces the entry that came from the string and selects nothing, so Shop has to
    // be chosen again even though it is in the new list.
    EXPECT_EQ(d.databaseBox->currentIndex(), -1);
    EXPECT_EQ(d.databaseBox->currentText(), QString());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(d.probeConnection.connected());
    // The listing runs on the probe connection, with the login from the boxes and Master as the
    // database, so the main connection is not touched.
    EXPECT_EQ(d.probeConnection.connectionString(),
              LoginConnectionString("sa", "pw", "Master", "srv"));
    const std::vector<std::string> sent = engine->statementLog();
    EXPECT_EQ(sent, std::vector<std::string>{std::string(statements::Databases)});

    // Choose, leave, come back: fetched again, nothing chosen.
    d.databaseBox->setCurrentIndex(4);
    QTest::keyClick(d.databaseBox, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.okButton);
    QTest::keyClick(d.okButton, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), d.databaseBox);
    // The second entry sent the listing statement again; the first result is not kept.
    EXPECT_EQ(engine->statementLog().size(), 2u);
    EXPECT_EQ(Entries(d.databaseBox), ServerDatabases);
    EXPECT_EQ(d.databaseBox->currentIndex(), -1);

    // The focus coming back from another window is no entering: the choice stays.
    d.databaseBox->setCurrentIndex(5);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ASSERT_EQ(QApplication::focusWidget(), d.databaseBox);
    EXPECT_EQ(engine->statementLog().size(), 2u);
    EXPECT_EQ(d.databaseBox->currentText(), QStringLiteral("Hr"));
}

// With real message boxes: the focus that comes back to the database box when the box closes
// does not list again (which would show the message again, and again).
TEST_F(ConnectionDialogTest, FocusBackFromAMessageBoxIsNoEntering) {
    // A recorder would never take the focus away, so only a real box can bring about the return of
    // focus that is tested here.
    QtMessageSink boxes("datascript");
    // The empty server makes each listing attempt end in a message, which turns a repeated attempt
    // into a repeated box.
    ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", ""), &boxes);
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Looks for a modal message box on each tick and accepts it, standing in for the user.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            if (shown.size() == 3) {
                // Were the box shown again and again, a server name ends the loop.
                d.serverBox->setText(QStringLiteral("srv"));
            }
            box->accept();
        }
    });
    // Started before the key press, since a modal box opened by it would otherwise hold the test
    // with nothing to close it.
    closer.start(10);
    d.okButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.okButton, Qt::Key_Backtab);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    // Leaves time for more boxes to appear. At one tick every 10 ms the timer would close and
    // count several, so a count of 1 means that the listing was not tried again.
    QTest::qWait(200);
    closer.stop();
    EXPECT_EQ(shown.size(), 1);
    // `value(0)` gives an empty text if no box came up, so the test fails here instead of reading
    // outside the list.
    EXPECT_EQ(shown.value(0).toStdString(), NoServer);
    EXPECT_EQ(QApplication::focusWidget(), d.databaseBox);
    EXPECT_EQ(Entries(d.databaseBox), std::vector<std::string>{"Shop"});
}

TEST_F(ConnectionDialogTest, IntegratedModeListsThroughTheIntegratedForm) {
    ConnectionDialog& d = open(IntegratedConnectionString("Shop", "srv"));
    tabIntoDatabases();
    EXPECT_EQ(Entries(d.databaseBox), ServerDatabases);
    // Written out in full to pin the exact form, blanks after the semicolons and before Master
    // included.
    EXPECT_EQ(d.probeConnection.connectionString(),
              "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
              "Initial Catalog= Master;Data Source=srv");
}

TEST_F(ConnectionDialogTest, ListingFailuresAreReported) {
    {
        SCOPED_TRACE("empty server box: list unchanged");
        // The empty server is noticed before connecting, so the old entry stays in the list. With
        // a wrong password, in the next block, the connection is tried and the list is emptied.
        ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", ""));
        tabIntoDatabases();
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Error, NoServer}}));
        EXPECT_EQ(Entries(d.databaseBox), std::vector<std::string>{"Shop"});
        // The engine counts over the whole test, so zero can be expected only here, before the
        // other blocks connect.
        EXPECT_EQ(engine->connectCount(), 0u);
    }
    {
        SCOPED_TRACE("wrong password: list emptied, probe disconnected");
        messages.clear();
        ConnectionDialog& d = open(LoginConnectionString("sa", "wrong", "Shop", "srv"));
        tabIntoDatabases();
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Error, ConnectFailed}}));
        EXPECT_EQ(d.databaseBox->count(), 0);
        // A failed attempt must not leave the probe connected, or it would stand for a login that
        // the boxes no longer hold.
        EXPECT_FALSE(d.probeConnection.connected());
    }
    {
        SCOPED_TRACE("the listing query fails: the general error report");
        messages.clear();
        // Matches by a part of the listing statement's text, so the login succeeds and only the
        // query fails. It is set in the last block so that the earlier ones run without it.
        engine->failStatementsContaining("sysdatabases", "Listing refused");
        ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
        tabIntoDatabases();
        // A failed query arrives as a Report with the server's own text, closed by a full stop,
        // while a failed login gives the dialog's fixed Error message.
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Report, "Listing refused."}}));
        EXPECT_EQ(d.databaseBox->count(), 0);
        EXPECT_EQ(d.databaseBox->currentIndex(), -1);
    }
}

TEST_F(ConnectionDialogTest, OkRefusesMissingServerOrDatabase) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The last case names Shop in its string and is refused all the same: the integrated form
    // leaves the database list empty at opening, so the user has to choose one.
    const Case cases[] = {
        {"no server", LoginConnectionString("sa", "pw", "Shop", ""), NoServer},
        {"no database", LoginConnectionString("sa", "pw", "", "srv"), NoDatabase},
        {"integrated form reads no database", IntegratedConnectionString("Shop", "srv"),
         NoDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        ConnectionDialog& d = open(c.text);
        QTest::mouseClick(d.okButton, Qt::LeftButton);
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Error, c.message}}));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(dm.connection.connectionString(), c.text);
        // Both checks come before any attempt to connect, so incomplete input never reaches the
        // server.
        EXPECT_EQ(engine->connectCount(), 0u);
        EXPECT_TRUE(refreshes.empty());
    }
}

// A pasted line break or NUL would make a Conn.ini line that does not load back: each box refuses
// an edit that adds a control character, says why, and keeps what it held.
TEST_F(ConnectionDialogTest, BoxesRefuseControlCharacters) {
    const std::string refused = "服务器名称、用户名称和密码中不能含有换行符等控制字符！";
    ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    for (QLineEdit* box : {d.serverBox, d.userBox, d.passwordBox}) {
        // Covers more than line breaks: a tab, a NUL and U+0085, a control character outside
        // ASCII, are refused as well. The text with the NUL is given with a length, since a zero
        // in the middle would otherwise end it.
        for (const QString& paste :
             {QStringLiteral("Sh\nop"), QStringLiteral("a\rb"), QStringLiteral("x\ty"),
              QString::fromUtf16(u"n\u0000ul", 5), QStringLiteral("\u0085")}) {
            SCOPED_TRACE(box->objectName().toStdString() + " " + paste.toStdString());
            messages.clear();
            typeInto(box, QStringLiteral("ab"));
            box->insert(paste);  // what a paste does
            // Lets a message that is posted to the event loop, and not shown within the edit,
            // arrive before it is checked.
            QCoreApplication::processEvents();
            // The edit is refused as a whole. Dropping just the line break of "Sh\nop" would leave
            // "abShop" here.
            EXPECT_EQ(box->text(), QStringLiteral("ab"));
            EXPECT_EQ(messages.messages,
                      (std::vector<RecordedMessage>{{MessageKind::Error, refused}}));
        }
    }
    // Ordinary text is taken, and a box that holds a control character (set by the program)
    // can still be corrected.
    messages.clear();
    typeInto(d.userBox, QStringLiteral("bob 1"));
    EXPECT_EQ(d.userBox->text(), QStringLiteral("bob 1"));
    d.serverBox->setText(QStringLiteral("s\nrv"));
    // Position 2 is just behind the line break, so Backspace removes exactly that character. The
    // edit adds no control character and is let through.
    d.serverBox->setCursorPosition(2);
    QTest::keyClick(d.serverBox, Qt::Key_Backspace);
    EXPECT_EQ(d.serverBox->text(), QStringLiteral("srv"));
    // Gives a late message the chance to appear, so that the empty list below means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ConnectionDialogTest, OkWithAWrongPasswordKeepsEverything) {
    const std::string before = LoginConnectionString("sa", "pw", "Shop", "srv");
    ConnectionDialog& d = open(before);
    // Connects the main connection first, so that the checks below can show that a failed OK
    // leaves it connected.
    dm.connection.connect();
    typeInto(d.passwordBox, "wrong");
    // Puts the focus somewhere else beforehand, so that finding it on the server box afterwards
    // shows that the dialog moved it there.
    d.okButton->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(d.okButton, Qt::LeftButton);

    EXPECT_EQ(messages.messages,
              (std::vector<RecordedMessage>{{MessageKind::Error, ConnectFailed}}));
    EXPECT_EQ(QApplication::focusWidget(), d.serverBox);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    // OK tries the new string on the probe alone. When that fails, the main connection keeps both
    // its string and its session.
    EXPECT_FALSE(d.probeConnection.connected());
    EXPECT_EQ(dm.connection.connectionString(), before);
    EXPECT_TRUE(dm.connection.connected());
    EXPECT_TRUE(refreshes.empty());
    // What was typed and chosen stays in the boxes, so the user can correct one field and try
    // again.
    EXPECT_EQ(d.passwordBox->text(), QStringLiteral("wrong"));
    EXPECT_EQ(d.databaseBox->currentText(), QStringLiteral("Shop"));
}

TEST_F(ConnectionDialogTest, SuccessfulOkSwitchesTheMainConnection) {
    ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    dm.connection.connect();
    // The login is typed before the database box is entered, because the listing connects with
    // what the boxes hold at that moment.
    typeInto(d.userBox, "bob");
    typeInto(d.passwordBox, "a=b;c");
    tabIntoDatabases();
    d.databaseBox->setCurrentIndex(5);
    QTest::mouseClick(d.okButton, Qt::LeftButton);

    // The password is put in quotes because of its semicolon, which would otherwise end the item
    // after "a=b". The other values need no quotes and get none.
    const std::string expected =
        "Provider=SQLOLEDB.1;Password=\"a=b;c\";Persist Security Info=True;User ID=bob;"
        "Initial Catalog=Hr;Data Source=srv";
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(d.probeConnection.connectionString(), expected);
    // The probe stays connected after it has proved the string; the main connection takes over the
    // text, not the session.
    EXPECT_TRUE(d.probeConnection.connected());
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].caller, &d);
    EXPECT_EQ(refreshes[0].connectionString, expected);
    // The main connection was connected before OK. By the time of the refresh it holds the new
    // string and is disconnected, so whoever refreshes has to connect it again.
    EXPECT_FALSE(refreshes[0].mainConnected);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());

    // The next dialog reads the password back whole.
    ConnectionDialog& next = open(dm.connection.connectionString());
    // From here on `d` must not be used: opening the second dialog destroyed the first.
    EXPECT_EQ(next.userBox->text(), QStringLiteral("bob"));
    EXPECT_EQ(next.passwordBox->text(), QStringLiteral("a=b;c"));
    EXPECT_EQ(next.databaseBox->currentText(), QStringLiteral("Hr"));
}

TEST_F(ConnectionDialogTest, SuccessfulOkInIntegratedMode) {
    ConnectionDialog& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    // Switching the mode changes which form of string is built, both for the listing and for OK.
    QTest::mouseClick(d.windowsLogin, Qt::LeftButton);
    tabIntoDatabases();
    d.databaseBox->setCurrentIndex(4);
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_TRUE(messages.messages.empty());
    // The main connection gets the integrated form, with Shop chosen from the list at index 4 and
    // no trace of the login the dialog opened with.
    EXPECT_EQ(dm.connection.connectionString(), IntegratedConnectionString("Shop", "srv"));
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ConnectionDialogTest, CancelChangesNothing) {
    const std::string before = LoginConnectionString("sa", "pw", "Shop", "srv");
    ConnectionDialog& d = open(before);
    dm.connection.connect();
    // An edit that is never confirmed, so that the unchanged string below shows that Cancel drops
    // it.
    typeInto(d.serverBox, "elsewhere");
    QTest::mouseClick(d.cancelButton, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Needed beside the result, because Rejected has the value that an unfinished dialog reports
    // too.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(dm.connection.connectionString(), before);
    EXPECT_TRUE(dm.connection.connected());
    EXPECT_TRUE(refreshes.empty());
    EXPECT_TRUE(messages.messages.empty());
}

// Saves a picture of the dialog where DATASCRIPT_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb to see it as on a desktop).
TEST_F(ConnectionDialogTest, Screenshot) {
    const QString folder = qEnvironmentVariable("DATASCRIPT_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "DATASCRIPT_SCREENSHOT_DIR is not set";
    }
    // A bare X server has no window manager to activate the window, so nothing here waits for
    // the activation.
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Shop", "srv"));
    // Made directly and not through `open`, which waits for the window to become active. The
    // refresh callback is left empty, as OK is never pressed here.
    ConnectionDialog d(dm, messages, {});
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Gives the window time to finish painting before the picture is taken.
    QTest::qWait(100);
    ASSERT_TRUE(d.grab().save(QDir(folder).filePath("ConnectionDialog-login.png")));
    QTest::mouseClick(d.windowsLogin, Qt::LeftButton);
    // Called directly, because entering the box with the keyboard depends on an active window,
    // which may be missing here.
    d.listDatabases();
    d.databaseBox->setCurrentIndex(4);
    QTest::qWait(100);
    // Saving gives false if the folder does not exist or cannot be written to, and that fails the
    // test.
    ASSERT_TRUE(d.grab().save(QDir(folder).filePath("ConnectionDialog-integrated.png")));
}

}  // namespace
}  // namespace ds
