// The main window: the table list, the chosen list, the two order lists, the progress label and
// the buttons that start every command.
#pragma once

#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "CommandRunner.h"
#include "ConfigFiles.h"
#include "DataModule.h"
#include "MessageSink.h"
#include "QtProgressSink.h"
#include "ScriptFileDialog.h"
#include "ScriptOptions.h"
#include "TableCatalogue.h"
#include "TableListBox.h"

class QFileDialog;
class QLabel;
class QLineEdit;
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

    // Replaces the save dialog as both script commands' file choice (tests choose files without
    // a dialog). The chooser outlives the window or is replaced again.
    void setFileChooser(ScriptFileChooser& chooser) {
        insertFileChooser_ = &chooser;
        deleteFileChooser_ = &chooser;
    }
    // The demo database's connection string of this run: while the main connection holds it,
    // "保存配置" writes the lists and no Conn.ini, since the demo's server ends with the run, and
    // the caption says that the lists come from the demo.
    void setDemoConnection(std::string connectionString) {
        demoConnection_ = std::move(connectionString);
    }

    // Hands the connection string saved in Conn.ini to the main connection (a missing Conn.ini
    // is no failure: the window then asks for a connection when it is shown), and reads the
    // script options saved beside it.
    void loadConnection();
    // The refresh: empties the chosen list and both order lists, loads them from their files
    // only when `caller` is this window, and fills the table list from the database. The
    // database work runs while the window keeps repainting; Esc stops it.
    void refreshLists(QObject* caller);
    // Whether the window has no connection to read from: no Conn.ini and no demo database. The
    // settings dialog opens as soon as the window is shown.
    bool connectionNeeded() const;

    // The options the script commands use, and the script options dialog ("选项").
    const ScriptOptions& scriptOptions() const { return scriptOptions_; }
    void setScriptOptions(const ScriptOptions& options);
    void editScriptOptions();
    // The database work of the running command, if any: Esc stops it.
    CommandRunner& commandRunner() { return *runner_; }
    // What the window knows of the listed tables (schemas, catalogue row counts).
    const TableCatalogue& tableCatalogue() const { return catalogue_; }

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
    QListWidget* databaseTables;  // a TableListBox, with its filter line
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
    // Added around the specified controls: the filter line inside the table list's frame, with
    // its count of shown tables, and the script options button below "最后".
    QLineEdit* tableFilterBox;
    QLabel* tableFilterCount;
    QPushButton* scriptOptionsButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    // Runs one editing command on the chosen list (and the table list it reads).
    template <typename Command>
    void editChosenList(Command command);
    // The order-list and script commands: their database work through the runner.
    template <typename Build>
    void buildOrderList(QListWidget& target, Build build);
    void writeScript(bool insertScript);
    // After the user stopped a command: the label says so.
    void showStopped();
    // Opens the settings dialog; `connectionNeeded` adds the line that asks for a connection.
    void openConnectionDialog(bool connectionNeeded);
    // The caption for the connection whose tables are listed.
    void showCaption();

    DataModule& dm_;
    MessageSink& messages_;
    std::filesystem::path configurationDirectory_;
    TableListBox* tableListBox_ = nullptr;  // databaseTables
    std::unique_ptr<QtProgressSink> progress_;
    std::unique_ptr<CommandRunner> runner_;
    // Each script command offers its own last file.
    std::unique_ptr<ScriptFileDialogChooser> insertFileDialogChooser_;
    std::unique_ptr<ScriptFileDialogChooser> deleteFileDialogChooser_;
    ScriptFileChooser* insertFileChooser_ = nullptr;
    ScriptFileChooser* deleteFileChooser_ = nullptr;
    ScriptOptions scriptOptions_;
    TableCatalogue catalogue_;
    // The connection string whose tables the table list shows, once a table query has opened.
    std::optional<std::string> listedConnection_;
    // A Conn.ini that failed to load is kept by the save until the settings dialog sets a new
    // connection.
    ConnFileLoad connFileLoad_ = ConnFileLoad::Missing;
    std::optional<std::string> demoConnection_;
};

}  // namespace ds
