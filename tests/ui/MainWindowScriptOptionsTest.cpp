// The script options in the window: set in their dialog from "选项" below the ordering buttons,
// used by both script commands, saved with "保存配置" in ScriptOptions.ini beside Conn.ini and
// read at the next start; the defaults give the window's own scripts and leave no file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <string>
#include <vector>

#include "ConfigFiles.h"
#include "ScriptOptionsDialog.h"
#include "ScriptOptionsFile.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

// Runs the options dialog, both script buttons and the configuration save in one world, and
// compares script text and file bytes. SetUp puts table A in the insert order and table B in the
// delete order, then opens the window; setOptions and script wrap the clicks. Options reach the
// later steps through the window that holds them, and a second window through ScriptOptions.ini.
class MainWindowScriptOptions : public ::testing::Test {
protected:
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        world.writeList("TablesList.ini", {});
        world.writeList("InsertTablesList.ini", {"A", Separator});
        world.writeList("DeleteTablesList.ini", {"B", Separator});
        form = &world.showWindow();
        ASSERT_TRUE(world.messages.messages.empty());
    }
    // Sets the options in the dialog that "选项" opens and confirms them.
    void setOptions(int rows, int batch, bool triggers, bool noCheck) {
        // The handler is armed before the click because the dialog is open while that click runs.
        WhenModalShown([=](QWidget* modal) {
            auto* dialog = qobject_cast<ScriptOptionsDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->rowsPerInsertBox->setValue(rows);
            dialog->batchBox->setValue(batch);
            dialog->disableTriggersBox->setChecked(triggers);
            dialog->noCheckBox->setChecked(noCheck);
            dialog->accept();
        });
        QTest::mouseClick(form->scriptOptionsButton, Qt::LeftButton);
    }
    std::string script(QPushButton* button, const char* file) {
        world.chooser.answer = world.path(file);
        // Cleared here so that afterwards the messages are those of this one run.
        world.messages.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        return world.readFile(file);
    }

    MainWindowWorld world;
    // Not owned: world holds the window, so this must be set again when a test replaces it.
    MainWindow* form = nullptr;
};

TEST_F(MainWindowScriptOptions, TheButtonFitsBesideTheSpecifiedControls) {
    EXPECT_EQ(form->scriptOptionsButton->geometry(), QRect(433, 440, 39, 25));
    EXPECT_EQ(form->scriptOptionsButton->text(), QStringLiteral("选项"));
    EXPECT_FALSE(form->scriptOptionsButton->font().bold());
    // findChildren also returns nested widgets, whose geometry is relative to another parent;
    // direct children share their coordinates with the button.
    for (QWidget* other : form->findChildren<QWidget*>()) {
        if (other != form->scriptOptionsButton && other->parentWidget() == form &&
            other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(form->scriptOptionsButton->geometry()))
                << other->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowScriptOptions, OptionsShapeBothScriptsAndAreSavedForTheNextStart) {
    // Taken with the default options, as the baseline for the comparisons here and at the end.
    const std::string plainInsert = script(form->writeInsertScriptButton, "plain.sql");
    setOptions(2, 1, true, false);
    EXPECT_TRUE(form->scriptOptionsButton->font().bold());
    EXPECT_EQ(form->scriptOptions().rowsPerInsert, 2u);

    const std::string insert = script(form->writeInsertScriptButton, "insert.sql");
    EXPECT_NE(insert, plainInsert);
    // Two rows per insert put rows 1 and 2 into one VALUES list; the quote in It's is doubled for
    // SQL.
    EXPECT_NE(insert.find("VALUES (1,N'a'),(2,N'It''s')"), std::string::npos) << insert;
    EXPECT_NE(insert.find("DISABLE TRIGGER ALL ON [A]"), std::string::npos) << insert;
    // The batch size of 1 brings GO lines into the script.
    EXPECT_NE(insert.find("\r\nGO\r\n"), std::string::npos) << insert;
    // The delete script takes the options it has a use for.
    EXPECT_EQ(world.messages.texts(), Texts{"数据已成功导出到脚本文件insert.sql"});
    const std::string deletes = script(form->writeDeleteScriptButton, "delete.sql");
    EXPECT_EQ(world.messages.texts(), Texts{"删除脚本已成功导出到脚本文件delete.sql"});
    EXPECT_NE(deletes.find("DISABLE TRIGGER ALL ON [B]\r\ndelete from [B]\r\n"), std::string::npos)
        << deletes;

    world.messages.clear();
    QTest::mouseClick(form->saveConfigurationButton, Qt::LeftButton);
    EXPECT_EQ(world.messages.texts(),
              Texts{std::string(ConfigurationSavedMessage) + std::string(ScriptOptionsSavedLine)});
    // noCheck is still at its default and gets no line.
    EXPECT_EQ(world.readFile("ScriptOptions.ini"),
              "rows-per-insert=2\r\nbatch=1\r\ndisable-triggers=true\r\n");

    // The old window goes before the next one opens. setOptions and script work through form, so
    // neither may be called until form points to the new window.
    world.form.reset();
    MainWindow& next = world.showWindow();
    EXPECT_EQ(next.scriptOptions().rowsPerInsert, 2u);
    EXPECT_EQ(next.scriptOptions().batchSize, 1u);
    EXPECT_TRUE(next.scriptOptions().disableTriggers);
    EXPECT_FALSE(next.scriptOptions().noCheck);

    // Back to the defaults: the window's own script, and no file left by the save.
    form = &next;
    setOptions(1, 0, false, false);
    EXPECT_EQ(script(form->writeInsertScriptButton, "again.sql"), plainInsert);
    world.messages.clear();
    QTest::mouseClick(form->saveConfigurationButton, Qt::LeftButton);
    EXPECT_EQ(world.messages.texts(), Texts{std::string(ConfigurationSavedMessage)});
    // Saving the defaults removes the file that the earlier save wrote.
    EXPECT_FALSE(world.exists("ScriptOptions.ini"));
}

TEST_F(MainWindowScriptOptions, CancellingTheDialogChangesNothing) {
    WhenModalShown([](QWidget* modal) {
        auto* dialog = qobject_cast<ScriptOptionsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // 500 lies within the 1 to 1000 that the options file accepts, so a value kept from the
        // rejected dialog would show instead of 1.
        dialog->rowsPerInsertBox->setValue(500);
        dialog->reject();
    });
    QTest::mouseClick(form->scriptOptionsButton, Qt::LeftButton);
    EXPECT_EQ(form->scriptOptions().rowsPerInsert, 1u);
}

// A plain TEST, because the bad file must exist before the window opens, while the fixture's SetUp
// opens it and requires an empty message list. 5000 lies above the limit of 1000, so the value is
// refused and rowsPerInsert stays at 1.
TEST(MainWindowScriptOptionsFile, AFileThatDoesNotReadIsReportedAndTheDefaultsHold) {
    MainWindowWorld world;
    world.writeConnIni(ChainConnectionString());
    world.writeFile("ScriptOptions.ini", "rows-per-insert=5000\r\n");
    MainWindow& form = world.showWindow();
    ASSERT_EQ(world.messages.texts(), Texts{"加载脚本选项配置失败"});
    EXPECT_EQ(world.messages.messages[0].detail,
              "ScriptOptions.ini: \"rows-per-insert=5000\" needs a whole number from 1 to 1000");
    EXPECT_EQ(form.scriptOptions().rowsPerInsert, 1u);
}

}  // namespace
}  // namespace ds
