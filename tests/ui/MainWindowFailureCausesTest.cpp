// Every box that reports a failure carries its cause behind the details button, while its own
// text stays the fixed one: clicked through the real buttons of the main window and its settings
// dialog, on the test double.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ConfigFiles.h"
#include "ConnectionDialog.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

// Provokes failures while writing scripts, building the insert order, saving, starting up and
// connecting from the settings dialog. Each test compares the recorded boxes by kind and text,
// then looks at the detail separately; NoSuchFile builds the detail expected when a path's folder
// is missing. Some failures come from the input, such as a wrong password, and others are planted
// in the test engine by a piece of statement text. Those are planted once the window is up, so
// that start-up itself shows no box.
std::string NoSuchFile(const std::filesystem::path& path, const char* verb = "create") {
    return std::string("Cannot ") + verb + " file " + path.string() + ": No such file or directory";
}

TEST(MainWindowFailureCauses, EachCommandsFailureBoxCarriesTheCause) {
    struct Case {
        const char* name;
        std::function<void(MainWindowWorld&, MainWindow&)> act;
        RecordedMessage shown;
        // A function rather than a string, because the expected path depends on the world that the
        // loop creates for the case.
        std::function<std::string(MainWindowWorld&)> cause;
    };
    const Case cases[] = {
        {"insert script: a listed table the database does not hold",
         [](MainWindowWorld& world, MainWindow& form) {
             // A exists and stands ahead of Missing, so the detail must name the table that
             // failed, not simply the first in the list.
             SetTexts(*form.insertOrder, {"A", Separator, "Missing"});
             world.chooser.answer = world.path("data.sql");
             form.writeInsertScriptButton->click();
         },
         {MessageKind::Information, "导出数据到脚本文件失败"},
         // The detail names the table the failure happened on.
         [](MainWindowWorld&) {
             return std::string("table [Missing]: Invalid object name 'Missing'.");
         }},
        {"insert script: the connection is lost",
         [](MainWindowWorld& world, MainWindow& form) {
             SetTexts(*form.insertOrder, {"A", Separator});
             // Matches on statement text, so only statements that contain the bracketed name fail.
             world.engine->failStatementsContaining("[A]", "Communication link failure");
             world.chooser.answer = world.path("data.sql");
             form.writeInsertScriptButton->click();
         },
         {MessageKind::Information, "导出数据到脚本文件失败"},
         [](MainWindowWorld&) { return std::string("table [A]: Communication link failure"); }},
        {"delete script into a folder that does not exist",
         [](MainWindowWorld& world, MainWindow& form) {
             world.chooser.answer = world.path("gone") / "delete.sql";
             form.writeDeleteScriptButton->click();
         },
         {MessageKind::Information, "导出删除脚本到脚本文件失败"},
         [](MainWindowWorld& world) { return NoSuchFile(world.path("gone") / "delete.sql"); }},
        {"the foreign keys cannot be read",
         [](MainWindowWorld& world, MainWindow& form) {
             SetTexts(*form.chosenTables, {"C"});
             // Here the engine's text becomes the box text with a full stop added, and the detail
             // stays empty. The script case above puts the same words into the detail, behind its
             // fixed text.
             world.engine->failStatementsContaining("sysforeignkeys", "Communication link failure");
             form.buildInsertOrderButton->click();
         },
         // The general report's own text is the cause.
         {MessageKind::Report, "Communication link failure."},
         [](MainWindowWorld&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A world for each case keeps planted failures and recorded boxes from reaching the next
        // one.
        MainWindowWorld world;
        world.writeConnIni(ChainConnectionString());
        MainWindow& form = world.showWindow();
        ASSERT_TRUE(world.messages.messages.empty());
        c.act(world, form);
        // Fatal on a mismatch, because the next line indexes the first message. It also requires
        // that the command raised exactly one box.
        ASSERT_EQ(world.messages.messages, std::vector<RecordedMessage>{c.shown});
        EXPECT_EQ(world.messages.messages[0].detail, c.cause(world));
    }
}

TEST(MainWindowFailureCauses, SavingIntoAMissingFolderReportsTheSystemsReason) {
    MainWindowWorld world;
    world.writeConnIni(ChainConnectionString());
    world.showWindow();
    const std::filesystem::path missing = world.path("missing");
    // A second window on the same `dm` and message recorder, but with a folder that does not
    // exist. Clearing the messages after its construction leaves only what saving reports.
    MainWindow elsewhere(world.dm, world.messages, missing);
    world.messages.clear();
    elsewhere.saveConfigurationButton->click();
    // The report's own text is the platform's; the reason comes only behind the button.
    const std::filesystem::path file = missing / "TablesList.ini";
    ASSERT_EQ(world.messages.messages,
              (std::vector<RecordedMessage>{
                  {MessageKind::Report, "Cannot create file " + file.string() + "."}}));
    EXPECT_EQ(world.messages.messages[0].detail, NoSuchFile(file));
}

TEST(MainWindowFailureCauses, StartUpBoxesCarryTheCause) {
    {
        SCOPED_TRACE("a Conn.ini without a line");
        MainWindowWorld world;
        world.writeFile("Conn.ini", "");
        world.showWindow();
        // An empty file gives two boxes in this order: loading the settings fails, then the
        // connection does. Only the first detail is held to exact wording.
        ASSERT_EQ(world.messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Plain, "加载数据库连接配置失败"},
                                                {MessageKind::Plain, "数据库连接失败"}}));
        EXPECT_EQ(world.messages.messages[0].detail, "Conn.ini holds no line");
        EXPECT_FALSE(world.messages.messages[1].detail.empty());
    }
    {
        SCOPED_TRACE("a refused login");
        MainWindowWorld world;
        world.writeConnIni(LoginConnectionString("sa", "wrong", "Db"));
        world.showWindow();
        // The settings load this time, so the box about loading is absent and only the connection
        // failure is reported.
        ASSERT_EQ(world.messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Plain, "数据库连接失败"}}));
        EXPECT_EQ(world.messages.messages[0].detail, "Login failed for user 'sa'.");
    }
}

TEST(MainWindowFailureCauses, SettingsDialogsConnectFailureCarriesTheCause) {
    MainWindowWorld world;
    world.writeConnIni(ChainConnectionString());
    MainWindow& form = world.showWindow();
    // Registered before the click, which does not return until the modal dialog closes. OK fails
    // to connect and leaves the dialog open, so Cancel has to end it. The test enters only a
    // password; the login `sa` in the detail comes from what the dialog already held.
    WhenModalShown([](QWidget* modal) {
        auto* dialog = qobject_cast<ConnectionDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->passwordBox->setText(QStringLiteral("wrong"));
        dialog->okButton->click();
        dialog->cancelButton->click();
    });
    form.changeConnectionButton->click();
    ASSERT_EQ(world.messages.messages.size(), 1u);
    EXPECT_EQ(world.messages.messages[0].kind, MessageKind::Error);
    EXPECT_EQ(world.messages.messages[0].text,
              "数据库连接失败！请检查服务器名称和登录名称及密码！");
    EXPECT_EQ(world.messages.messages[0].detail, "Login failed for user 'sa'.");
}

}  // namespace
}  // namespace ds
