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

#include "ConnectionForm.h"
#include "QtMessageSink.h"
#include "TestFixtures.h"
#include "UnitInitialization.h"

namespace ds {
namespace {

// Bob's password holds both '=' and ';', so it passes through a connection string intact only if
// it is quoted. The two databases named here come after the server's own four in ServerDatabases.
constexpr const char* Fixture = R"({
    "server": "srv",
    "integratedSecurity": true,
    "logins": [{"name": "sa", "password": "pw"}, {"name": "bob", "password": "a=b;c"}],
    "databases": [{"name": "Shop", "tables": []}, {"name": "Hr", "tables": []}]
})";

const std::string NoServer = "您可能没有选择服务器！";
const std::string NoDatabase = "您没有选择相应的数据库！";
const std::string ConnectFailed = "数据库连接失败！请检查服务器名称和登录名称及密码！";

// The order matters, since tests choose by position: index 4 is Shop and index 5 is Hr.
const std::vector<std::string> ServerDatabases = {"master", "tempdb", "model",
                                                  "msdb",   "Shop",   "Hr"};

// Copies the item texts in list order, so that one comparison covers content, order and length. An
// empty box gives an empty vector.
std::vector<std::string> Entries(const QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) {
        out.push_back(box->itemText(i).toStdString());
    }
    return out;
}

// Reads the Disabled group whether or not the box is enabled, so the expected colour has to be
// present in that group in both states.
QColor BaseColour(const QWidget* box) {
    return box->palette().color(QPalette::Disabled, QPalette::Base);
}

// The colour expected behind a box that takes input: the application's Base role, which is the
// background of text fields, not the QPalette::Window role.
QColor WindowColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

// The colour expected behind a box that is switched off, so that it blends in with the button
// face.
QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

// One test's world: a server double, the data module on it, recorded messages and refreshes.
class FrmConnectTest : public testing::Test {
protected:
    // A snapshot taken while the dialog's callback runs. It records the main connection as it was
    // at that moment, which the test could no longer see once later steps had changed it.
    struct Refresh {
        QObject* caller = nullptr;
        std::string connectionString;
        bool mainConnected = false;
    };

    // Opens a dialog on the main connection's string `text`, shown and active.
    TFrmConnect& open(const std::string& text, MessageSink* sink = nullptr) {
        // The string has to be in place before the constructor runs, because the dialog fills its
        // boxes from the main connection.
        dm.connection.setConnectionString(text);
        // The new dialog is built first, then the assignment deletes the previous one. A reference
        // returned by an earlier open() therefore dangles after the next call.
        dialog =
            std::make_unique<TFrmConnect>(dm, sink ? *sink : messages, [this](QObject* caller) {
                refreshes.push_back(
                    {caller, dm.connection.connectionString(), dm.connection.connected()});
            });
        dialog->show();
        // Focus checks need an active window, since QApplication::focusWidget() reports nothing
        // for an inactive one. This is EXPECT rather than ASSERT because ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }

    // Moves the focus into the database box with the keyboard, back from the OK button.
    void tabIntoDatabases() {
        // Starting from the OK button makes this a real entry even if the database box already had
        // the focus. It relies on the box standing directly before OK in the tab order.
        dialog->BtnOK->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dialog->BtnOK, Qt::Key_Backtab);
        // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
        // checks.
        ASSERT_EQ(QApplication::focusWidget(), dialog->CombData);
    }

    // The old text is removed by the program, then each character arrives as a key press, so the
    // box's own handling of typed input takes part.
    void typeInto(QLineEdit* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }

    // Declaration order matters here: the data module refers to the engine, and the dialog to the
    // module and the message sink. Members are destroyed in reverse, so the dialog goes first and
    // the engine last.
    std::unique_ptr<DoubleEngine> engine = LoadFixture(Fixture);
    DataModule dm{*engine};
    RecordingMessageSink messages;
    std::vector<Refresh> refreshes;
    std::unique_ptr<TFrmConnect> dialog;
};

TEST_F(FrmConnectTest, WindowHasTheControlsAtTheirPlaces) {
    TFrmConnect& d = open("Provider=SQLOLEDB.1");
    EXPECT_EQ(d.windowTitle(), QStringLiteral("数据库设置"));
    // The size includes the window frame, not just the area that holds the controls.
    EXPECT_EQ(d.frameGeometry().size(), QSize(382, 365));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowTitleHint);
    EXPECT_EQ(d.font().families().value(0), QStringLiteral("宋体"));
    // The size must be set in pixels: a font set in points reports -1 here.
    EXPECT_EQ(d.font().pixelSize(), 12);

    // Shared by two tables that are checked differently. For the controls the rectangle is exact,
    // while for the labels its size is a minimum.
    struct Place {
        QWidget* control;
        const char* name;
        QRect geometry;
        QString caption;
    };
    const Place places[] = {
        {d.ComBServer, "ComBServer", {72, 55, 249, 20}, {}},
        {d.RadioButton1, "RadioButton1", {72, 107, 241, 17}, "使用 Windows NT 集成安全模式(&W)"},
        {d.RadioButton2, "RadioButton2", {72, 131, 241, 17}, "使用指定的用户名称和密码(&U)"},
        {d.EdtUser, "EdtUser", {144, 156, 172, 20}, {}},
        {d.EdtPassWord, "EdtPassWord", {144, 183, 172, 20}, {}},
        {d.CheckBox1, "CheckBox1", {72, 209, 137, 17}, "空白密码(&B)"},
        {d.CombData, "CombData", {69, 252, 245, 20}, {}},
        {d.Bevel1, "Bevel1", {15, 288, 334, 2}, {}},
        {d.BtnOK, "BtnOK", {88, 304, 80, 22}, "确定"},
        {d.BtnCancel, "BtnCancel", {216, 304, 80, 22}, "取消"},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.control->objectName(), QString::fromLatin1(p.name));
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
        // Captions are compared for radio buttons, check box and push buttons. The other controls
        // have an empty caption in the table, and the cast skips them.
        if (auto* button = qobject_cast<QAbstractButton*>(p.control)) {
            EXPECT_EQ(button->text(), p.caption) << p.name;
        }
    }
    // Labels keep their place; they may be larger where the installed font needs it.
    const Place labels[] = {
        {d.Label1, "Label1", {30, 13, 241, 12}, "指定下列数据以连接到 SQL Server 数据："},
        {d.Label2, "Label2", {40, 35, 169, 13}, "1.输入或选择服务器名称(&E)"},
        {d.Label3, "Label3", {40, 85, 169, 13}, "2.输入登录服务器的信息:"},
        {d.Label4, "Label4", {72, 161, 69, 12}, "用户名称(&U)"},
        {d.Label5, "Label5", {72, 186, 42, 12}, "密码(&P)"},
        {d.Label6, "Label6", {43, 233, 169, 13}, "3.在服务器上选择数据库"},
    };
    for (const Place& p : labels) {
        auto* label = static_cast<QLabel*>(p.control);
        EXPECT_EQ(label->text(), p.caption) << p.name;
        EXPECT_EQ(label->pos(), p.geometry.topLeft()) << p.name;
        EXPECT_GE(label->width(), p.geometry.width()) << p.name;
        EXPECT_GE(label->height(), p.geometry.height()) << p.name;
    }
    EXPECT_EQ(d.Label2->buddy(), d.ComBServer);
    EXPECT_EQ(d.Label4->buddy(), d.EdtUser);
    EXPECT_EQ(d.Label5->buddy(), d.EdtPassWord);

    // Tab order from the server box, which has the focus at opening.
    EXPECT_EQ(QApplication::focusWidget(), d.ComBServer);
    // The order a user meets with the Tab key. Labels and the bevel are absent, because they take
    // no keyboard focus.
    const std::vector<QWidget*> order = {d.ComBServer, d.RadioButton1, d.RadioButton2,
                                         d.EdtUser,    d.EdtPassWord,  d.CheckBox1,
                                         d.CombData,   d.BtnOK,        d.BtnCancel};
    std::vector<QWidget*> chain;
    // Qt's focus chain is a ring that also holds widgets Tab does not stop at, so those are
    // skipped and the walk ends on coming back to the first one. The limit of 20 entries ends the
    // loop even if the ring never returned there.
    for (QWidget* w = d.ComBServer; chain.size() < 20; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus) {
            if (!chain.empty() && w == chain.front()) {
                break;
            }
            chain.push_back(w);
        }
    }
    EXPECT_EQ(chain, order);

    EXPECT_EQ(d.EdtPassWord->echoMode(), QLineEdit::Password);
    // The mask character is a matter of style, so the hint is asked from the box's own style with
    // the box passed along. That way a style set on this one widget counts.
    EXPECT_EQ(d.EdtPassWord->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                d.EdtPassWord),
              '*');
    EXPECT_FALSE(d.CombData->isEditable());
    // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter would then click
    // one. Both properties must be off for Enter to do nothing.
    EXPECT_FALSE(d.BtnOK->isDefault() || d.BtnOK->autoDefault());
    EXPECT_FALSE(d.BtnCancel->isDefault() || d.BtnCancel->autoDefault());
}

TEST_F(FrmConnectTest, EnterAndEscapeDoNothing) {
    TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    // QDialog by itself answers Escape with reject() and Enter with a click on a default button.
    // The keys are tried from a text box and from both buttons, as each could handle them
    // differently.
    for (QWidget* target : std::initializer_list<QWidget*>{d.ComBServer, d.BtnOK, d.BtnCancel}) {
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
    }
    EXPECT_TRUE(d.isVisible());
    // Zero is also the value of QDialog::Rejected, so this line alone would not notice a cancel.
    // The visibility check above does.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(FrmConnectTest, OpeningReadsTheMainConnectionString) {
    // One connection string and what the boxes must show for it. An empty `databases` also means
    // that no entry is selected.
    struct Case {
        const char* name;
        std::string text;
        bool login;
        const char* server;
        const char* user;
        const char* password;
        std::vector<std::string> databases;
    };
    // Without integrated security in the string the dialog starts in login mode, and "sa" stands
    // in when no user is given. The integrated form fills in the server but leaves the database
    // list empty, although its string names Shop. Quoted values must arrive in the boxes without
    // their quotes, and a trailing ';' must not disturb the values before it.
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
        // Each round replaces the dialog of the round before, while the engine and the message
        // list are shared by all rounds.
        TFrmConnect& d = open(c.text);
        EXPECT_EQ(d.RadioButton2->isChecked(), c.login);
        EXPECT_EQ(d.RadioButton1->isChecked(), !c.login);
        EXPECT_EQ(d.ComBServer->text().toStdString(), c.server);
        EXPECT_EQ(d.EdtUser->text().toStdString(), c.user);
        EXPECT_EQ(d.EdtPassWord->text().toStdString(), c.password);
        for (QLineEdit* box : {d.EdtUser, d.EdtPassWord}) {
            EXPECT_EQ(box->isEnabled(), c.login);
            EXPECT_EQ(BaseColour(box), c.login ? WindowColour() : ButtonFaceColour());
        }
        EXPECT_EQ(d.CheckBox1->isEnabled(), c.login);
        EXPECT_FALSE(d.CheckBox1->isChecked());
        EXPECT_EQ(Entries(d.CombData), c.databases);
        EXPECT_EQ(d.CombData->currentIndex(), c.databases.empty() ? -1 : 0);
        EXPECT_EQ(QApplication::focusWidget(), d.ComBServer);
        EXPECT_TRUE(messages.messages.empty());
        // The count runs over all rounds so far, so zero shows that no string made the dialog
        // connect while opening.
        EXPECT_EQ(engine->connectCount(), 0u);
    }
}

TEST_F(FrmConnectTest, ModesAndBlankPasswordSetTheBoxes) {
    TFrmConnect& d = open(LoginConnectionString("bob", "pw", "Shop", "srv"));
    // Checks the boxes in login mode with an empty password. The flag decides both whether the
    // password box is enabled and which background it must have.
    auto expectLoginBoxes = [&](const char* user, bool passwordEnabled) {
        EXPECT_EQ(d.EdtUser->text().toStdString(), user);
        EXPECT_TRUE(d.EdtUser->isEnabled());
        EXPECT_EQ(BaseColour(d.EdtUser), WindowColour());
        EXPECT_EQ(d.EdtPassWord->text(), QString());
        EXPECT_EQ(d.EdtPassWord->isEnabled(), passwordEnabled);
        EXPECT_EQ(BaseColour(d.EdtPassWord), passwordEnabled ? WindowColour() : ButtonFaceColour());
        EXPECT_TRUE(d.CheckBox1->isEnabled());
    };

    // Ticking the blank password box drops "pw" and switches the password box off, while the user
    // name stays.
    QTest::mouseClick(d.CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(d.CheckBox1->isChecked());
    expectLoginBoxes("bob", false);

    // Integrated mode empties both boxes and disables them. The check box is disabled too but
    // keeps its tick, which matters for the way back to login mode below.
    QTest::mouseClick(d.RadioButton1, Qt::LeftButton);
    ASSERT_TRUE(d.RadioButton1->isChecked());
    for (QLineEdit* box : {d.EdtUser, d.EdtPassWord}) {
        EXPECT_EQ(box->text(), QString());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(BaseColour(box), ButtonFaceColour());
    }
    EXPECT_FALSE(d.CheckBox1->isEnabled());
    EXPECT_TRUE(d.CheckBox1->isChecked());

    // Login mode again: "sa", an empty enabled password, though the check box is still ticked.
    QTest::mouseClick(d.RadioButton2, Qt::LeftButton);
    ASSERT_TRUE(d.RadioButton2->isChecked());
    expectLoginBoxes("sa", true);
    EXPECT_TRUE(d.CheckBox1->isChecked());

    // A click on the selected mode changes nothing.
    typeInto(d.EdtPassWord, "typed");
    QTest::mouseClick(d.RadioButton2, Qt::LeftButton);
    EXPECT_EQ(d.EdtPassWord->text(), QStringLiteral("typed"));

    // Removing the tick enables the password box and keeps its text.
    QTest::mouseClick(d.CheckBox1, Qt::LeftButton);
    EXPECT_FALSE(d.CheckBox1->isChecked());
    EXPECT_TRUE(d.EdtPassWord->isEnabled());
    EXPECT_EQ(d.EdtPassWord->text(), QStringLiteral("typed"));

    // Neither touches the server box or the database list.
    EXPECT_EQ(d.ComBServer->text(), QStringLiteral("srv"));
    EXPECT_EQ(Entries(d.CombData), std::vector<std::string>{"Shop"});
    EXPECT_EQ(d.CombData->currentIndex(), 0);
}

TEST_F(FrmConnectTest, EnteringTheDatabaseBoxListsTheServersDatabases) {
    TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    tabIntoDatabases();
    EXPECT_EQ(Entries(d.CombData), ServerDatabases);
    // Shop was the selected entry before the listing and is on the new list too, yet nothing is
    // selected afterwards. The user has to choose again.
    EXPECT_EQ(d.CombData->currentIndex(), -1);
    EXPECT_EQ(d.CombData->currentText(), QString());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(d.probeConnection.connected());
    // The listing logs in to Master, not to the Shop database named in the opening string, with
    // the user, password and server taken from the boxes.
    EXPECT_EQ(d.probeConnection.connectionString(),
              LoginConnectionString("sa", "pw", "Master", "srv"));
    const std::vector<std::string> sent = engine->statementLog();
    EXPECT_EQ(sent, std::vector<std::string>{std::string(statements::Databases)});

    // Choose, leave, come back: fetched again, nothing chosen.
    d.CombData->setCurrentIndex(4);
    QTest::keyClick(d.CombData, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.BtnOK);
    QTest::keyClick(d.BtnOK, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), d.CombData);
    // One statement for each entry: the first listing and this one make two.
    EXPECT_EQ(engine->statementLog().size(), 2u);
    EXPECT_EQ(Entries(d.CombData), ServerDatabases);
    EXPECT_EQ(d.CombData->currentIndex(), -1);

    // The focus coming back from another window is no entering: the choice stays.
    d.CombData->setCurrentIndex(5);
    // Activating another window and coming back makes Qt give the focus to the database box again,
    // with no key pressed. A listing at that point would raise the statement count to 3 and lose
    // the choice of Hr.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ASSERT_EQ(QApplication::focusWidget(), d.CombData);
    EXPECT_EQ(engine->statementLog().size(), 2u);
    EXPECT_EQ(d.CombData->currentText(), QStringLiteral("Hr"));
}

// With real message boxes: the focus that comes back to the database box when the box closes
// does not list again (which would show the message again, and again).
TEST_F(FrmConnectTest, FocusBackFromAMessageBoxIsNoEntering) {
    QtMessageSink boxes("datascript");
    // The server name is empty, so entering the database box must bring up the missing server
    // message.
    TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", ""), &boxes);
    QStringList shown;
    QTimer closer;
    // A message box that runs its own event loop would hold up the test's next lines, so a timer
    // closes it from inside that loop. On ticks when no message box is open the cast gives null
    // and nothing happens.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            if (shown.size() == 3) {
                // Were the box shown again and again, a server name ends the loop.
                d.ComBServer->setText(QStringLiteral("srv"));
            }
            box->accept();
        }
    });
    // The timer must run before the key press below, which is what brings up the box.
    closer.start(10);
    d.BtnOK->setFocus(Qt::TabFocusReason);
    QTest::keyClick(d.BtnOK, Qt::Key_Backtab);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    // The wait has to come before the timer stops. It leaves room for about twenty ticks, so a box
    // that appeared again would be counted and closed.
    QTest::qWait(200);
    closer.stop();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.value(0).toStdString(), NoServer);
    EXPECT_EQ(QApplication::focusWidget(), d.CombData);
    EXPECT_EQ(Entries(d.CombData), std::vector<std::string>{"Shop"});
}

TEST_F(FrmConnectTest, IntegratedModeListsThroughTheIntegratedForm) {
    TFrmConnect& d = open(IntegratedConnectionString("Shop", "srv"));
    tabIntoDatabases();
    EXPECT_EQ(Entries(d.CombData), ServerDatabases);
    // Written out in full, because the exact spacing, such as the blank before "Master", is part
    // of what is checked.
    EXPECT_EQ(d.probeConnection.connectionString(),
              "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
              "Initial Catalog= Master;Data Source=srv");
}

// The three blocks share the engine and the message list, so each later block clears the messages
// first.
TEST_F(FrmConnectTest, ListingFailuresAreReported) {
    {
        SCOPED_TRACE("empty server box: list unchanged");
        TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", ""));
        tabIntoDatabases();
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Error, NoServer}}));
        EXPECT_EQ(Entries(d.CombData), std::vector<std::string>{"Shop"});
        // Checked in this block because the next ones try to connect on the same engine, and an
        // earlier attempt would spoil the zero.
        EXPECT_EQ(engine->connectCount(), 0u);
    }
    {
        SCOPED_TRACE("wrong password: list emptied, probe disconnected");
        messages.clear();
        // The fixture's password for sa is "pw", so the server turns this login down.
        TFrmConnect& d = open(LoginConnectionString("sa", "wrong", "Shop", "srv"));
        tabIntoDatabases();
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Error, ConnectFailed}}));
        EXPECT_EQ(d.CombData->count(), 0);
        EXPECT_FALSE(d.probeConnection.connected());
    }
    {
        SCOPED_TRACE("the listing query fails: the general error report");
        messages.clear();
        engine->failStatementsContaining("sysdatabases", "Listing refused");
        TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
        tabIntoDatabases();
        // A failed query is not reported as a failed connection: the kind is Report, and the
        // server's text "Listing refused" appears with a full stop added.
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Report, "Listing refused."}}));
        EXPECT_EQ(d.CombData->count(), 0);
        EXPECT_EQ(d.CombData->currentIndex(), -1);
    }
}

TEST_F(FrmConnectTest, OkRefusesMissingServerOrDatabase) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The last case follows from how opening works: the integrated form leaves the database list
    // empty, so OK is refused until the user has entered the box and chosen.
    const Case cases[] = {
        {"no server", LoginConnectionString("sa", "pw", "Shop", ""), NoServer},
        {"no database", LoginConnectionString("sa", "pw", "", "srv"), NoDatabase},
        {"integrated form reads no database", IntegratedConnectionString("Shop", "srv"),
         NoDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TFrmConnect& d = open(c.text);
        QTest::mouseClick(d.BtnOK, Qt::LeftButton);
        EXPECT_EQ(messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Error, c.message}}));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(dm.connection.connectionString(), c.text);
        // Both refusals come before any attempt to connect, so the main connection keeps its
        // string and no refresh is asked for.
        EXPECT_EQ(engine->connectCount(), 0u);
        EXPECT_TRUE(refreshes.empty());
    }
}

// A pasted line break or NUL would make a Conn.ini line that does not load back: each box refuses
// an edit that adds a control character, says why, and keeps what it held.
TEST_F(FrmConnectTest, BoxesRefuseControlCharacters) {
    const std::string refused = "服务器名称、用户名称和密码中不能含有换行符等控制字符！";
    TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    for (QLineEdit* box : {d.ComBServer, d.EdtUser, d.EdtPassWord}) {
        // Besides line feed, carriage return and tab, the list has a NUL, whose explicit length
        // keeps the text from ending at it, and U+0085, a control character outside ASCII.
        for (const QString& paste :
             {QStringLiteral("Sh\nop"), QStringLiteral("a\rb"), QStringLiteral("x\ty"),
              QString::fromUtf16(u"n\u0000ul", 5), QStringLiteral("\u0085")}) {
            SCOPED_TRACE(box->objectName().toStdString() + " " + paste.toStdString());
            messages.clear();
            // Known text in the box shows whether the edit was undone as a whole. For "Sh\nop" the
            // result must be "ab", not "abShop" with just the line break taken out.
            typeInto(box, QStringLiteral("ab"));
            box->insert(paste);  // what a paste does
            // Lets posted events run, so that a message deferred to the event loop has arrived
            // before the check.
            QCoreApplication::processEvents();
            EXPECT_EQ(box->text(), QStringLiteral("ab"));
            EXPECT_EQ(messages.messages,
                      (std::vector<RecordedMessage>{{MessageKind::Error, refused}}));
        }
    }
    // Ordinary text is taken, and a box that holds a control character (set by the program)
    // can still be corrected.
    messages.clear();
    // The space is deliberate: it is not a control character and must be accepted.
    typeInto(d.EdtUser, QStringLiteral("bob 1"));
    EXPECT_EQ(d.EdtUser->text(), QStringLiteral("bob 1"));
    d.ComBServer->setText(QStringLiteral("s\nrv"));
    // Position 2 lies just behind the line break in "s\nrv", so Backspace removes exactly that
    // character. An edit that takes a control character away is allowed, unlike one that adds it.
    d.ComBServer->setCursorPosition(2);
    QTest::keyClick(d.ComBServer, Qt::Key_Backspace);
    EXPECT_EQ(d.ComBServer->text(), QStringLiteral("srv"));
    // Gives a delayed message the chance to show up, without which the empty list below would
    // prove little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FrmConnectTest, OkWithAWrongPasswordKeepsEverything) {
    const std::string before = LoginConnectionString("sa", "pw", "Shop", "srv");
    TFrmConnect& d = open(before);
    // The main connection is brought up so that the test can tell whether a failed OK drops it.
    dm.connection.connect();
    typeInto(d.EdtPassWord, "wrong");
    // Puts the focus on OK beforehand, so that finding it in the server box afterwards shows that
    // the failure moved it there.
    d.BtnOK->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(d.BtnOK, Qt::LeftButton);

    EXPECT_EQ(messages.messages,
              (std::vector<RecordedMessage>{{MessageKind::Error, ConnectFailed}}));
    EXPECT_EQ(QApplication::focusWidget(), d.ComBServer);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    EXPECT_FALSE(d.probeConnection.connected());
    EXPECT_EQ(dm.connection.connectionString(), before);
    EXPECT_TRUE(dm.connection.connected());
    EXPECT_TRUE(refreshes.empty());
    // The rejected entry stays in the box for the user to correct.
    EXPECT_EQ(d.EdtPassWord->text(), QStringLiteral("wrong"));
    EXPECT_EQ(d.CombData->currentText(), QStringLiteral("Shop"));
}

TEST_F(FrmConnectTest, SuccessfulOkSwitchesTheMainConnection) {
    TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    dm.connection.connect();
    // Changes to the other login of the fixture, so the string that OK builds differs from the
    // opening one in user, password and database.
    typeInto(d.EdtUser, "bob");
    typeInto(d.EdtPassWord, "a=b;c");
    tabIntoDatabases();
    // Index 5 is Hr. The choice must follow the listing, because entering the box clears the
    // selection.
    d.CombData->setCurrentIndex(5);
    QTest::mouseClick(d.BtnOK, Qt::LeftButton);

    // The password is quoted because of its ';', while the plain values stay bare. The catalog is
    // now Hr, where the listing had used Master on the same probe connection.
    const std::string expected =
        "Provider=SQLOLEDB.1;Password=\"a=b;c\";Persist Security Info=True;User ID=bob;"
        "Initial Catalog=Hr;Data Source=srv";
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(d.probeConnection.connectionString(), expected);
    EXPECT_TRUE(d.probeConnection.connected());
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].caller, &d);
    EXPECT_EQ(refreshes[0].connectionString, expected);
    // The main connection was up before OK. When the callback runs it already holds the new string
    // but is disconnected.
    EXPECT_FALSE(refreshes[0].mainConnected);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());

    // The next dialog reads the password back whole.
    TFrmConnect& next = open(dm.connection.connectionString());
    EXPECT_EQ(next.EdtUser->text(), QStringLiteral("bob"));
    EXPECT_EQ(next.EdtPassWord->text(), QStringLiteral("a=b;c"));
    EXPECT_EQ(next.CombData->currentText(), QStringLiteral("Hr"));
}

TEST_F(FrmConnectTest, SuccessfulOkInIntegratedMode) {
    TFrmConnect& d = open(LoginConnectionString("sa", "pw", "Shop", "srv"));
    // The dialog opens with a login, so this also covers changing the mode before the listing and
    // OK.
    QTest::mouseClick(d.RadioButton1, Qt::LeftButton);
    tabIntoDatabases();
    d.CombData->setCurrentIndex(4);
    QTest::mouseClick(d.BtnOK, Qt::LeftButton);
    EXPECT_TRUE(messages.messages.empty());
    // Equal to the plain integrated form, so nothing of the earlier user name or password is left
    // in the string.
    EXPECT_EQ(dm.connection.connectionString(), IntegratedConnectionString("Shop", "srv"));
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(FrmConnectTest, CancelChangesNothing) {
    const std::string before = LoginConnectionString("sa", "pw", "Shop", "srv");
    TFrmConnect& d = open(before);
    dm.connection.connect();
    // An edit left in a box makes the test meaningful: Cancel must not carry it over to the main
    // connection.
    typeInto(d.ComBServer, "elsewhere");
    QTest::mouseClick(d.BtnCancel, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The result before any click is 0, the same value as Rejected, so the closed window is the
    // real sign that Cancel worked.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(dm.connection.connectionString(), before);
    EXPECT_TRUE(dm.connection.connected());
    EXPECT_TRUE(refreshes.empty());
    EXPECT_TRUE(messages.messages.empty());
}

// Saves a picture of the dialog where DATASCRIPT_SCREENSHOT_DIR names a folder (run under Xvfb
// with QT_QPA_PLATFORM=xcb to see it as on a desktop).
TEST_F(FrmConnectTest, Screenshot) {
    const QString folder = qEnvironmentVariable("DATASCRIPT_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "DATASCRIPT_SCREENSHOT_DIR is not set";
    }
    // A bare X server has no window manager to activate the window, so nothing here waits for
    // the activation.
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Shop", "srv"));
    // Built directly, because open() waits for the window to become active. The empty callback is
    // enough here, as the test does not press OK.
    TFrmConnect d(dm, messages, {});
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTest::qWait(100);
    ASSERT_TRUE(d.grab().save(QDir(folder).filePath("FrmConnect-login.png")));
    QTest::mouseClick(d.RadioButton1, Qt::LeftButton);
    // Called directly rather than through the keyboard helper, which needs an active window with a
    // focus widget.
    d.CombDataEnter();
    d.CombData->setCurrentIndex(4);
    QTest::qWait(100);
    // save() returns false when the file cannot be written, for example into a folder that does
    // not exist, and the test then fails.
    ASSERT_TRUE(d.grab().save(QDir(folder).filePath("FrmConnect-integrated.png")));
}

}  // namespace
}  // namespace ds
