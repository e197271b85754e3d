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

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Runs loadConnection. `configurationDirectory` holds Conn.ini and the list files (the
    // executable's folder in the program); it is also where the save dialog opens. The data
    // module and the sink outlive the window.
    MainWindow(DataModule& dm, MessageSink& messages, std::filesystem::path configurationDirectory,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces the save dialog as the script commands' file choice (tests choose files without
    // a dialog). The chooser outlives the window or is replaced again.
    void setFileChooser(ScriptFileChooser& chooser) { fileChooser_ = &chooser; }
    // The demo database's connection string of this run: while the main connection holds it,
    // "保存配置" writes the lists and no Conn.ini, since the demo's server ends with the run.
    void setDemoConnection(std::string connectionString) {
        demoConnection_ = std::move(connectionString);
    }

    // Hands the connection string saved in Conn.ini to the main connection.
    void loadConnection();
    // The refresh: empties the chosen list and both order lists, loads them from their files
    // only when `caller` is this window, and fills the table list from the database.
    void refreshLists(QObject* caller);

    // The commands of the buttons, each named after the button's command.
    void addAllTables();
    void addSelectedTables();
    void removeSelectedTables();
    void removeAllTables();
    void moveToTop();
    void moveUp();
    void moveDown();
    void moveToBottom();
    void saveConfiguration();
    void buildInsertOrder();
    void buildDeleteOrder();
    void writeInsertScript();
    void writeDeleteScript();
    void changeConnection();
    void closeWindow();
    // A double-click on a table of the table list acts as ">" for that table alone; on an entry
    // of the chosen list, as "<" for that entry alone.
    void takeDoubleClickedTable(QListWidgetItem* item);
    void dropDoubleClickedTable(QListWidgetItem* item);

    QLabel* databaseTablesCaption;
    QLabel* chosenTablesCaption;
    QLabel* insertOrderCaption;
    QLabel* deleteOrderCaption;
    QListWidget* databaseTables;
    QListWidget* chosenTables;
    QListWidget* insertOrder;
    QListWidget* deleteOrder;
    QPushButton* addAllButton;
    QPushButton* addSelectedButton;
    QPushButton* removeSelectedButton;
    QPushButton* removeAllButton;
    QPushButton* moveToTopButton;
    QPushButton* moveUpButton;
    QPushButton* moveDownButton;
    QPushButton* moveToBottomButton;
    QPushButton* saveConfigurationButton;
    QPushButton* buildInsertOrderButton;
    QPushButton* buildDeleteOrderButton;
    QPushButton* writeInsertScriptButton;
    QPushButton* writeDeleteScriptButton;
    QPushButton* changeConnectionButton;
    QPushButton* closeButton;
    QLabel* progressLabel;
    QFileDialog* scriptFileDialog;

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
    std::unique_ptr<ScriptFileDialogChooser> scriptFileDialogChooser_;
    ScriptFileChooser* fileChooser_ = nullptr;
    // A Conn.ini that failed to load is kept by the save until the settings dialog sets a new
    // connection.
    ConnFileLoad connFileLoad_ = ConnFileLoad::Missing;
    std::optional<std::string> demoConnection_;
};

}  // namespace ds
