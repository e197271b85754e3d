// The real windows on a server that stops answering, through FreeTDS: a login that never gets an
// answer (the server process stopped) and a result that stalls on cue. The window shows the
// busy cursor and keeps repainting, and Esc ends the command at once: the settings dialog's
// connect is given up, the export ends with the chosen file as it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "ConnectionDialog.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "InterruptibleEngine.h"
#include "MainWindow.h"
#include "WindowSteps.h"

namespace ds::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough that only Esc can end the waits within the test's limits.
constexpr OdbcTimeouts Patient{20, 20};
// Far below the 20 second timeouts in Patient, so a wait that ends within it was ended by Esc, not
// by a timeout.
constexpr auto PromptStop = std::chrono::seconds(3);

class WindowStall : public ServedFixtureTest {
protected:
    void TearDown() override {
        // The windows were built on the data module, and the module on the engine, so they go in
        // that order, and before the base class takes its fixture down. Left to member
        // destruction, they would outlive that TearDown.
        dialog.reset();
        form.reset();
        module.reset();
        ServedFixtureTest::TearDown();
    }
    // Each call destroys the module made before, so make it once, ahead of the window that uses
    // it.
    DataModule& programModule() {
        module = std::make_unique<DataModule>(engine);
        return *module;
    }

    OdbcEngine odbcEngine{Patient};
    // As the program has it: connects that can be given up.
    InterruptibleEngine engine{odbcEngine};
    std::unique_ptr<DataModule> module;
    RecordingMessageSink messages;
    std::unique_ptr<ConnectionDialog> dialog;
    std::unique_ptr<MainWindow> form;
};

TEST_F(WindowStall, BusyCursorWhileTheLoginWaitsAndEscGivesItUp) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    DataModule& target = programModule();
    target.connection.setConnectionString(
        servedConnectionString(FixtureUser, FixturePassword, "Keys"));
    std::vector<QObject*> refreshed;
    dialog = std::make_unique<ConnectionDialog>(
        target, messages, [&](QObject* caller) { refreshed.push_back(caller); });
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

    // The kernel still accepts the connection; nothing answers the login.
    ASSERT_EQ(::kill(server().pid(), SIGSTOP), 0);
    PaintCounter painted(*dialog);
    bool busy = false;
    int paintsBefore = 0;
    Clock::time_point stopAt;
    ConnectionDialog& d = *dialog;
    // The click below returns only when the connect ends, so the steps are set up first and run
    // while it is being handled. update() only queues a repaint, and the two empty steps leave
    // turns for it before Esc: the paint count rises only if events are still processed.
    StepsWhen during([&] { return d.commandRunner().busy(); }, {[&] {
                                                                    busy = BusyCursorShown();
                                                                    paintsBefore = painted.paints;
                                                                    d.update();
                                                                },
                                                                [] {}, [] {},
                                                                [&] {
                                                                    stopAt = Clock::now();
                                                                    QTest::keyClick(&d,
                                                                                    Qt::Key_Escape);
                                                                }});
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    // Measures from the Esc press to the click's return. If the steps never ran, stopAt is still
    // the clock's epoch and this value means nothing, hence the done() check before it is used.
    const auto stopped = Clock::now() - stopAt;
    ::kill(server().pid(), SIGCONT);
    // Comes after SIGCONT because a failed ASSERT leaves the test at once, and the server would
    // stay stopped.
    ASSERT_TRUE(during.done());

    EXPECT_TRUE(busy) << "no busy cursor while the login waited";
    EXPECT_GT(painted.paints, paintsBefore) << "the dialog did not repaint while it waited";
    EXPECT_LT(stopped, PromptStop);
    // Giving up is not a failure: no message, no switch, and the dialog stays open for another
    // try.
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(refreshed.empty());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The server answers again: OK connects and switches.
    QTest::mouseClick(d.okButton, Qt::LeftButton);
    EXPECT_EQ(refreshed, std::vector<QObject*>{&d});
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(WindowStall, EscEndsAStalledExportAndTheFileStaysAsItWas) {
    // The stall is set on the second table of the list below, so Plain comes first and the export
    // is stopped midway.
    serve(EveryTypeFixture(), {"--stall-on-table", "All Types]表:1"});
    if (IsSkipped()) {
        return;
    }
    const std::filesystem::path configuration = folder() / "program";
    std::filesystem::create_directory(configuration);
    {
        // The scope closes conn, which flushes it before the window reads the folder; the unnamed
        // streams close at the end of their own statements.
        std::ofstream conn(configuration / "Conn.ini", std::ios::binary);
        conn << servedConnectionString(FixtureUser, FixturePassword, "Types") << "\r\n";
        std::ofstream(configuration / "TablesList.ini", std::ios::binary) << "";
        std::ofstream(configuration / "InsertTablesList.ini", std::ios::binary)
            << "Plain\r\n"
            << GroupSeparator << "\r\nAll Types]表\r\n"
            << GroupSeparator << "\r\n";
    }
    const std::filesystem::path target = folder() / "seed.sql";
    std::ofstream(target, std::ios::binary) << "yesterday's script\r\n";
    FixedFileChooser chooser(target);
    form = std::make_unique<MainWindow>(programModule(), messages, configuration);
    form->setFileChooser(chooser);
    form->show();
    ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text;
    // Two tables and two separators; the progress label counts only the tables, hence 2/2 below.
    ASSERT_EQ(form->insertOrder->count(), 4);

    MainWindow& window = *form;
    bool busy = false;
    QString label;
    Clock::time_point stopAt;
    // Waits for the server's log line, not for the busy state, so Esc arrives once the result has
    // stalled and not while Plain is still being read. The label is copied in the first step
    // because it reads 已停止 afterwards.
    StepsWhen during([&] { return server().log().find("stalled on cue") != std::string::npos; },
                     {[&] {
                          busy = BusyCursorShown();
                          label = window.progressLabel->text();
                      },
                      [&] {
                          stopAt = Clock::now();
                          QTest::keyClick(window.insertOrder, Qt::Key_Escape);
                      }});
    QTest::mouseClick(window.writeInsertScriptButton, Qt::LeftButton);
    const auto stopped = Clock::now() - stopAt;
    ASSERT_TRUE(during.done());

    EXPECT_TRUE(busy);
    EXPECT_EQ(label, QStringLiteral("正在生成表[All Types]表]的数据脚本（2/2）"));
    EXPECT_LT(stopped, PromptStop);
    EXPECT_EQ(ReadFile(target), "yesterday's script\r\n");
    // Looks for a leftover temporary file next to the target; the iterator does not descend into
    // the program folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        EXPECT_EQ(entry.path().filename().string().find(".datascript-"), std::string::npos)
            << entry.path();
    }
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(window.progressLabel->text(), QStringLiteral("已停止"));

    // The cancelled statement leaves the connection usable: the next export works.
    window.insertOrder->clear();
    window.insertOrder->addItems(
        {QStringLiteral("Plain"), QString::fromUtf8(GroupSeparator.data(), GroupSeparator.size())});
    QTest::mouseClick(window.writeInsertScriptButton, Qt::LeftButton);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"数据已成功导出到脚本文件seed.sql"});
    EXPECT_NE(ReadFile(target), "yesterday's script\r\n");
}

// Two servers: the window lists server A's tables, A stops answering, a connect to it is given
// up, and the switch to server B goes through at once; the caption names B.
TEST_F(WindowStall, SwitchingServersRenamesTheCaptionAndAGivenUpLoginHoldsNothingUp) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    const std::filesystem::path otherFixture = folder() / "other.json";
    std::ofstream(otherFixture, std::ios::binary) << EveryTypeFixture();
    TdsTestServer other(otherFixture, folder() / "other.log");

    const std::filesystem::path configuration = folder() / "program";
    std::filesystem::create_directory(configuration);
    std::ofstream(configuration / "Conn.ini", std::ios::binary)
        << servedConnectionString(FixtureUser, FixturePassword, "Keys") << "\r\n";
    form = std::make_unique<MainWindow>(programModule(), messages, configuration);
    form->show();
    ASSERT_TRUE(messages.messages.empty());
    EXPECT_EQ(form->windowTitle().toStdString(),
              "数据脚本生成工具 — " + server().dataSource() + " / Keys");

    ASSERT_EQ(::kill(server().pid(), SIGSTOP), 0);
    std::chrono::nanoseconds switching{};
    // Starts false so that a dialog that never appears fails the test; switching, at zero, would
    // pass its limit.
    bool gaveUp = false;
    // Registered before the click on changeConnectionButton, which does not return until the modal
    // dialog is closed. The ASSERT inside leaves only this lambda.
    WhenModalShown([&](QWidget* modal) {
        auto* d = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(d, nullptr);
        {
            // The inner scope ends these steps before the connects to server B, so no Esc can
            // reach those.
            StepsWhen during([&] { return d->commandRunner().busy(); },
                             {[] {}, [] {}, [&] { QTest::keyClick(d, Qt::Key_Escape); }});
            QTest::mouseClick(d->okButton, Qt::LeftButton);
            gaveUp = during.done() && d->isVisible();
        }
        d->serverBox->setText(QString::fromStdString(other.dataSource()));
        d->passwordBox->setText(QString::fromUtf8(FixturePassword));
        const auto start = Clock::now();
        // Fills the box from server B; findText gives -1 for a name not listed, which would leave
        // nothing selected. The time covers this listing as well as the switch.
        d->listDatabases();
        d->databaseBox->setCurrentIndex(d->databaseBox->findText(QStringLiteral("Types")));
        QTest::mouseClick(d->okButton, Qt::LeftButton);
        switching = Clock::now() - start;
        // If the switch failed, the dialog must still be closed, or its modal loop would hold the
        // test up.
        if (d->isVisible()) {
            d->cancelButton->click();
        }
    });
    QTest::mouseClick(form->changeConnectionButton, Qt::LeftButton);
    ::kill(server().pid(), SIGCONT);

    EXPECT_TRUE(gaveUp);
    // Server A stayed stopped until the dialog closed, so the switch cannot have waited for its
    // answer.
    EXPECT_LT(switching, PromptStop);
    EXPECT_TRUE(messages.messages.empty())
        << messages.messages[0].text << " " << messages.messages[0].detail;
    EXPECT_EQ(form->windowTitle().toStdString(),
              "数据脚本生成工具 — " + other.dataSource() + " / Types");
    EXPECT_GT(form->databaseTables->count(), 0);
    EXPECT_EQ(other.stop(), 0);
}

}  // namespace
}  // namespace ds::e2e
