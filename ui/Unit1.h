// The main window: the table list, the chosen list, the two order lists, the progress label and
// the buttons that start every command.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ConfigFiles.h"
#include "DataModule.h"
#include "MessageSink.h"
#include "QtProgressSink.h"
#include "ScriptFileDialog.h"

class QFileDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QShowEvent;

namespace ds {

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Runs FormCreate. `configurationDirectory` holds Conn.ini and the list files (the
    // executable's folder in the program); it is also where the save dialog opens. The data
    // module and the sink outlive the window.
    TForm1(DataModule& dm, MessageSink& messages, std::filesystem::path configurationDirectory,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Replaces the save dialog as the script commands' file choice (tests choose files without
    // a dialog). The chooser outlives the window or is replaced again.
    void setFileChooser(ScriptFileChooser& chooser) { fileChooser_ = &chooser; }
    // The demo database's connection string of this run: while the main connection holds it,
    // "保存配置" writes the lists and no Conn.ini, since the demo's server ends with the run.
    void setDemoConnection(std::string connectionString) {
        demoConnection_ = std::move(connectionString);
    }

    // Hands the connection string saved in Conn.ini to the main connection.
    void FormCreate();
    // The refresh: empties the chosen list and both order lists, loads them from their files
    // only when `caller` is this window, and fills the table list from the database.
    void FormShow(QObject* caller);

    void BitBtn2Click();   // ">>"
    void BitBtn3Click();   // ">"
    void BitBtn4Click();   // "<"
    void BitBtn5Click();   // "<<"
    void BitBtn6Click();   // "最前"
    void BitBtn7Click();   // "向上"
    void BitBtn8Click();   // "向下"
    void BitBtn9Click();   // "最后"
    void BitBtn10Click();  // "保存配置"
    void BitBtn11Click();  // "生成新增列表"
    void BitBtn12Click();  // "生成删除列表"
    void BtnToTxtClick();  // "生成新增脚本"
    void BitBtn13Click();  // "生成删除脚本"
    void Button1Click();   // "修改连接"
    void BtnCloseClick();  // "关闭"
    // A double-click on a table of the table list acts as ">" for that table alone; on an entry
    // of the chosen list, as "<" for that entry alone.
    void SourceTablesDblClick(QListWidgetItem* item);
    void TagertTablesDblClick(QListWidgetItem* item);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QListWidget* SourceTables;
    QListWidget* TagertTables;
    QListWidget* InsertTablesList;
    QListWidget* DeleteTablesList;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QPushButton* BitBtn6;
    QPushButton* BitBtn7;
    QPushButton* BitBtn8;
    QPushButton* BitBtn9;
    QPushButton* BitBtn10;
    QPushButton* BitBtn11;
    QPushButton* BitBtn12;
    QPushButton* BitBtn13;
    QPushButton* BtnClose;
    QPushButton* Button1;
    QLabel* labMessage;
    QFileDialog* sd;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    // Runs one editing command on the chosen list (and the table list it reads).
    template <typename Command>
    void editChosenList(Command command);

    DataModule& dm_;
    MessageSink& messages_;
    std::filesystem::path configurationDirectory_;
    std::unique_ptr<QtProgressSink> progress_;
    std::unique_ptr<ScriptFileDialogChooser> sdChooser_;
    ScriptFileChooser* fileChooser_ = nullptr;
    // A Conn.ini that failed to load is kept by the save until the settings dialog sets a new
    // connection.
    ConnFileLoad connFileLoad_ = ConnFileLoad::Missing;
    std::optional<std::string> demoConnection_;
};

}  // namespace ds
