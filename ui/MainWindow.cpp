#include "MainWindow.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ConfigFiles.h"
#include "ConnectionDialog.h"
#include "ElidedLabel.h"
#include "ListBoxBinding.h"
#include "OrderLists.h"
#include "ProgressCount.h"
#include "ScriptExport.h"
#include "ScriptOptionsDialog.h"
#include "ScriptOptionsFile.h"
#include "TableDetails.h"
#include "TableEntryDelegate.h"
#include "TableListModel.h"
#include "UserTables.h"
#include "WindowCaption.h"
#include "WindowFonts.h"
#include "WindowIcon.h"

namespace ds {

namespace {

constexpr int ClientWidth = 857;
constexpr int ClientHeight = 614;

// The label after the user stopped a command, and while the stop takes effect.
constexpr const char* StoppedText = "已停止";
constexpr const char* StoppingText = "正在停止…";

// The line in the empty table list while no table list has been read, and once an empty one
// has.
constexpr const char* NotConnectedText =
    "尚未连接数据库。\n请按“修改连接”设置服务器、登录方式和数据库。";
constexpr const char* NoTablesText = "这个数据库中没有用户表";

constexpr const char* ScriptOptionsLoadFailedMessage = "加载脚本选项配置失败";

template <typename Widget>
Widget* Place(QWidget* parent, const char* name, const QString& caption, int left, int top,
              int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    if constexpr (!std::is_base_of_v<QListWidget, Widget>) {
        widget->setText(caption);
    }
    widget->setGeometry(left, top, width, height);
    return widget;
}

template <typename ListBox = QListWidget>
ListBox* PlaceListBox(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* listBox = Place<ListBox>(parent, name, QString(), left, top, width, height);
    listBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listBox->setSortingEnabled(false);
    QFont bold = listBox->font();
    bold.setBold(true);
    listBox->setFont(bold);
    return listBox;
}

}  // namespace

MainWindow::MainWindow(DataModule& dm, MessageSink& messages,
                       std::filesystem::path configurationDirectory, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      dm_(dm),
      messages_(messages),
      configurationDirectory_(std::move(configurationDirectory)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(ToolName.data(), static_cast<qsizetype>(ToolName.size())));
    setWindowIcon(MainWindowIcon());
    setFixedSize(ClientWidth, ClientHeight);
    setFont(MainWindowFont());
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    runner_ = std::make_unique<CommandRunner>(dm_.engine(), this);
    createControls();
    connectHandlers();
    progress_ = std::make_unique<QtProgressSink>(*progressLabel);
    insertFileDialogChooser_ = std::make_unique<ScriptFileDialogChooser>(*scriptFileDialog);
    deleteFileDialogChooser_ = std::make_unique<ScriptFileDialogChooser>(*scriptFileDialog);
    insertFileChooser_ = insertFileDialogChooser_.get();
    deleteFileChooser_ = deleteFileDialogChooser_.get();

    loadConnection();
}

MainWindow::~MainWindow() = default;

void MainWindow::createControls() {
    databaseTablesCaption =
        Place<QLabel>(this, "databaseTablesCaption", QStringLiteral("数据库的表"), 56, 8, 89, 13);
    chosenTablesCaption =
        Place<QLabel>(this, "chosenTablesCaption", QStringLiteral("选择的表"), 304, 8, 81, 13);
    insertOrderCaption = Place<QLabel>(this, "insertOrderCaption",
                                       QStringLiteral("根据新增顺序生成的列表"), 487, 8, 170, 13);
    deleteOrderCaption = Place<QLabel>(this, "deleteOrderCaption",
                                       QStringLiteral("根据删除顺序生成的列表"), 671, 8, 170, 13);

    tableListBox_ = PlaceListBox<TableListBox>(this, "databaseTables", 6, 25, 180, 550);
    databaseTables = tableListBox_;
    tableFilterBox = tableListBox_->filterBox();
    tableFilterCount = tableListBox_->countLabel();
    addAllButton = Place<QPushButton>(this, "addAllButton", QStringLiteral(">>"), 198, 192, 39, 25);
    addSelectedButton =
        Place<QPushButton>(this, "addSelectedButton", QStringLiteral(">"), 198, 245, 39, 25);
    removeSelectedButton =
        Place<QPushButton>(this, "removeSelectedButton", QStringLiteral("<"), 198, 298, 39, 25);
    removeAllButton =
        Place<QPushButton>(this, "removeAllButton", QStringLiteral("<<"), 198, 352, 39, 25);
    chosenTables = PlaceListBox(this, "chosenTables", 246, 25, 180, 550);
    moveToTopButton =
        Place<QPushButton>(this, "moveToTopButton", QStringLiteral("最前"), 433, 192, 39, 25);
    moveUpButton =
        Place<QPushButton>(this, "moveUpButton", QStringLiteral("向上"), 433, 245, 39, 25);
    moveDownButton =
        Place<QPushButton>(this, "moveDownButton", QStringLiteral("向下"), 433, 298, 39, 25);
    moveToBottomButton =
        Place<QPushButton>(this, "moveToBottomButton", QStringLiteral("最后"), 433, 352, 39, 25);
    scriptOptionsButton =
        Place<QPushButton>(this, "scriptOptionsButton", QStringLiteral("选项"), 433, 440, 39, 25);
    insertOrder = PlaceListBox(this, "insertOrder", 479, 25, 180, 550);
    deleteOrder = PlaceListBox(this, "deleteOrder", 668, 25, 180, 550);

    closeButton = Place<QPushButton>(this, "closeButton", QStringLiteral("关闭"), 8, 583, 41, 26);
    changeConnectionButton = Place<QPushButton>(this, "changeConnectionButton",
                                                QStringLiteral("修改连接"), 52, 583, 69, 26);
    saveConfigurationButton = Place<QPushButton>(this, "saveConfigurationButton",
                                                 QStringLiteral("保存配置"), 127, 583, 56, 26);
    progressLabel = Place<ElidedLabel>(this, "progressLabel", QString(), 215, 584, 242, 23);
    progressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    progressLabel->setWordWrap(false);
    progressLabel->hide();
    buildInsertOrderButton = Place<QPushButton>(this, "buildInsertOrderButton",
                                                QStringLiteral("生成新增列表"), 484, 583, 85, 27);
    writeInsertScriptButton = Place<QPushButton>(this, "writeInsertScriptButton",
                                                 QStringLiteral("生成新增脚本"), 573, 583, 84, 26);
    buildDeleteOrderButton = Place<QPushButton>(this, "buildDeleteOrderButton",
                                                QStringLiteral("生成删除列表"), 671, 583, 83, 26);
    writeDeleteScriptButton = Place<QPushButton>(this, "writeDeleteScriptButton",
                                                 QStringLiteral("生成删除脚本"), 763, 583, 83, 26);

    scriptFileDialog = new QFileDialog(this);
    scriptFileDialog->setObjectName(QStringLiteral("scriptFileDialog"));
    SetUpScriptFileDialog(*scriptFileDialog);

    // Each list draws a table's schema beside its name and gives its tooltip.
    for (QListWidget* list : {databaseTables, chosenTables, insertOrder, deleteOrder}) {
        list->setItemDelegate(new TableEntryDelegate(catalogue_, list == databaseTables, list));
    }
    tableListBox_->setPlaceholderText(QString::fromUtf8(NotConnectedText));
    setScriptOptions(scriptOptions_);

    // Tab order 0 to 18, then the added controls; the first has the focus when the window opens.
    QWidget* const order[] = {
        changeConnectionButton,
        saveConfigurationButton,
        addAllButton,
        addSelectedButton,
        removeSelectedButton,
        removeAllButton,
        moveToTopButton,
        moveUpButton,
        moveDownButton,
        moveToBottomButton,
        writeInsertScriptButton,
        databaseTables,
        chosenTables,
        buildInsertOrderButton,
        insertOrder,
        deleteOrder,
        closeButton,
        buildDeleteOrderButton,
        writeDeleteScriptButton,
        tableFilterBox,
        scriptOptionsButton,
    };
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    changeConnectionButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::connectHandlers() {
    connect(addAllButton, &QPushButton::clicked, this, &MainWindow::addAllTables);
    connect(addSelectedButton, &QPushButton::clicked, this, &MainWindow::addSelectedTables);
    connect(removeSelectedButton, &QPushButton::clicked, this, &MainWindow::removeSelectedTables);
    connect(removeAllButton, &QPushButton::clicked, this, &MainWindow::removeAllTables);
    connect(moveToTopButton, &QPushButton::clicked, this, &MainWindow::moveToTop);
    connect(moveUpButton, &QPushButton::clicked, this, &MainWindow::moveUp);
    connect(moveDownButton, &QPushButton::clicked, this, &MainWindow::moveDown);
    connect(moveToBottomButton, &QPushButton::clicked, this, &MainWindow::moveToBottom);
    connect(saveConfigurationButton, &QPushButton::clicked, this, &MainWindow::saveConfiguration);
    connect(buildInsertOrderButton, &QPushButton::clicked, this, &MainWindow::buildInsertOrder);
    connect(buildDeleteOrderButton, &QPushButton::clicked, this, &MainWindow::buildDeleteOrder);
    connect(writeInsertScriptButton, &QPushButton::clicked, this, &MainWindow::writeInsertScript);
    connect(writeDeleteScriptButton, &QPushButton::clicked, this, &MainWindow::writeDeleteScript);
    connect(changeConnectionButton, &QPushButton::clicked, this, &MainWindow::changeConnection);
    connect(closeButton, &QPushButton::clicked, this, &MainWindow::closeWindow);
    connect(databaseTables, &QListWidget::itemDoubleClicked, this,
            &MainWindow::takeDoubleClickedTable);
    connect(chosenTables, &QListWidget::itemDoubleClicked, this,
            &MainWindow::dropDoubleClickedTable);
    connect(scriptOptionsButton, &QPushButton::clicked, this, &MainWindow::editScriptOptions);
    connect(runner_.get(), &CommandRunner::stopping, this, [this] {
        progressLabel->setText(QString::fromUtf8(StoppingText));
        progressLabel->show();
    });
    // Ctrl+F goes to the filter line; Esc there empties it.
    auto* findTable = new QShortcut(QKeySequence::Find, this);
    connect(findTable, &QShortcut::activated, this, [this] {
        tableFilterBox->setFocus(Qt::ShortcutFocusReason);
        tableFilterBox->selectAll();
    });
    auto* clearFilter = new QShortcut(QKeySequence(Qt::Key_Escape), tableFilterBox);
    clearFilter->setContext(Qt::WidgetShortcut);
    connect(clearFilter, &QShortcut::activated, tableFilterBox, &QLineEdit::clear);
}

void MainWindow::showEvent(QShowEvent* event) {
    // Shown by the program (not restored by the window system): centre, then refresh before
    // the window appears.
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
        refreshLists(this);
        if (connectionNeeded()) {
            // As soon as the window is on the screen.
            QTimer::singleShot(0, this, [this] { openConnectionDialog(true); });
        }
    }
    QWidget::showEvent(event);
}

bool MainWindow::connectionNeeded() const {
    const bool demo = demoConnection_ && dm_.connection.connectionString() == *demoConnection_;
    return connFileLoad_ == ConnFileLoad::Missing && !demo;
}

void MainWindow::loadConnection() {
    try {
        connFileLoad_ = LoadConnectionFile(configurationDirectory_, dm_.connection, messages_,
                                           MissingConnFile::Quiet);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
    try {
        setScriptOptions(LoadScriptOptionsFile(configurationDirectory_));
    } catch (const std::exception& failure) {
        // The scripts are then the window's own until options are set again.
        messages_.plainBox(ScriptOptionsLoadFailedMessage, FailureCause(failure));
    }
}

void MainWindow::refreshLists(QObject* caller) {
    if (runner_->busy()) {
        return;
    }
    try {
        chosenTables->clear();
        insertOrder->clear();
        deleteOrder->clear();
        if (caller == this) {
            std::vector<std::string> chosen;
            std::vector<std::string> insertList;
            std::vector<std::string> deleteList;
            LoadListFiles(configurationDirectory_, chosen, insertList, deleteList);
            SetListBoxTexts(*chosenTables, chosen);
            SetListBoxTexts(*insertOrder, insertList);
            SetListBoxTexts(*deleteOrder, deleteList);
            if (connectionNeeded()) {
                // The first start: there is no connection to list tables from, and the settings
                // dialog asks for one.
                return;
            }
        }
        UserTablesResult tables;
        std::vector<TableDetail> details;
        const CommandRunner::Outcome outcome =
            runner_->run(nullptr, messages_, [&](CommandRunner::Sinks& sinks) {
                tables = ReadUserTables(dm_);
                if (tables.failed && sinks.progress.stopRequested()) {
                    throw CommandStopped();
                }
                if (!tables.failed) {
                    try {
                        details = ReadTableDetails(dm_);
                    } catch (const std::exception&) {
                        // The tooltips then name the tables without schema and row count.
                    }
                }
            });
        if (outcome == CommandRunner::Outcome::Stopped) {
            showStopped();
            return;
        }
        if (tables.opened) {
            SetListBoxTexts(*databaseTables, tables.tables);
            catalogue_ = TableCatalogue(tables.tables, tables.objectIds, details);
            tableListBox_->entriesChanged();
            tableListBox_->setPlaceholderText(QString::fromUtf8(NoTablesText));
            listedConnection_ = dm_.connection.connectionString();
            showCaption();
            for (QListWidget* list : {chosenTables, insertOrder, deleteOrder}) {
                list->viewport()->update();
            }
        }
        if (tables.failed) {
            messages_.plainBox(std::string(DatabaseConnectionFailedMessage), tables.failureCause);
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::showCaption() {
    const bool demo =
        demoConnection_ && listedConnection_ && *listedConnection_ == *demoConnection_;
    setWindowTitle(QString::fromStdString(MainWindowCaption(listedConnection_, demo)));
}

void MainWindow::showStopped() {
    progressLabel->setText(QString::fromUtf8(StoppedText));
    progressLabel->show();
}

template <typename Command>
void MainWindow::editChosenList(Command command) {
    if (runner_->busy()) {
        return;
    }
    try {
        TableListModel chosen = ReadListBox(*chosenTables);
        command(chosen);
        WriteListBox(*chosenTables, chosen);
        if (const std::optional<std::size_t> first = chosen.firstMarked()) {
            chosenTables->scrollToItem(chosenTables->item(static_cast<int>(*first)));
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

// Both take the tables that the filter shows.
void MainWindow::addAllTables() {
    editChosenList([this](TableListModel& chosen) {
        CopyAllTables(ReadShownListBox(*databaseTables), chosen);
    });
}

void MainWindow::addSelectedTables() {
    editChosenList([this](TableListModel& chosen) {
        AddSelectedTables(ReadShownListBox(*databaseTables), chosen);
    });
}

void MainWindow::removeSelectedTables() {
    editChosenList(RemoveSelectedTables);
}

void MainWindow::removeAllTables() {
    editChosenList(RemoveAllTables);
}

void MainWindow::moveToTop() {
    editChosenList(MoveSelectedToTop);
}

void MainWindow::moveUp() {
    editChosenList(MoveSelectedUp);
}

void MainWindow::moveDown() {
    editChosenList(MoveSelectedDown);
}

void MainWindow::moveToBottom() {
    editChosenList(MoveSelectedToBottom);
}

void MainWindow::takeDoubleClickedTable(QListWidgetItem* item) {
    const int row = databaseTables->row(item);
    if (row < 0) {
        return;
    }
    editChosenList([this, row](TableListModel& chosen) {
        const TableListModel clicked(ListBoxTexts(*databaseTables),
                                     {static_cast<std::size_t>(row)});
        AddSelectedTables(clicked, chosen);
    });
}

void MainWindow::dropDoubleClickedTable(QListWidgetItem* item) {
    const int row = chosenTables->row(item);
    if (row < 0) {
        return;
    }
    editChosenList([row](TableListModel& chosen) {
        chosen = TableListModel(chosen.texts(), {static_cast<std::size_t>(row)});
        RemoveSelectedTables(chosen);
    });
}

void MainWindow::saveConfiguration() {
    if (runner_->busy()) {
        return;
    }
    try {
        ConnFileSave connFile = ConnFileSave::Write;
        if (connFileLoad_ == ConnFileLoad::Failed) {
            connFile = ConnFileSave::Keep;
        } else if (demoConnection_ && dm_.connection.connectionString() == *demoConnection_) {
            connFile = ConnFileSave::Demo;
        }
        SaveConfiguration(configurationDirectory_, ListBoxTexts(*chosenTables),
                          ListBoxTexts(*insertOrder), ListBoxTexts(*deleteOrder), dm_.connection,
                          messages_, connFile, [this] {
                              return SaveScriptOptionsFile(configurationDirectory_, scriptOptions_)
                                         ? std::string(ScriptOptionsSavedLine)
                                         : std::string();
                          });
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

template <typename Build>
void MainWindow::buildOrderList(QListWidget& target, Build build) {
    if (runner_->busy()) {
        return;
    }
    try {
        const std::vector<std::string> chosen = ListBoxTexts(*chosenTables);
        CountingProgressSink counted(*progress_,
                                     ProgressCount(chosen, ProgressCount::Texts::PerTable));
        std::vector<std::string> list;
        const CommandRunner::Outcome outcome =
            runner_->run(&counted, messages_, [&](CommandRunner::Sinks& sinks) {
                list = build(chosen, dm_, sinks.progress, sinks.messages);
            });
        if (outcome == CommandRunner::Outcome::Stopped) {
            // The list keeps what it held before.
            showStopped();
            return;
        }
        SetListBoxTexts(target, list);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

// The list commands of the window resolve their names with a catalogue query of their own.
void MainWindow::buildInsertOrder() {
    buildOrderList(*insertOrder, [](const std::vector<std::string>& chosen, DataModule& dm,
                                    ProgressSink& progress, MessageSink& messages) {
        return BuildInsertOrderList(chosen, dm, progress, messages);
    });
}

void MainWindow::buildDeleteOrder() {
    buildOrderList(*deleteOrder, [](const std::vector<std::string>& chosen, DataModule& dm,
                                    ProgressSink& progress, MessageSink& messages) {
        return BuildDeleteOrderList(chosen, dm, progress, messages);
    });
}

void MainWindow::writeScript(bool insertScript) {
    if (runner_->busy()) {
        return;
    }
    try {
        const std::vector<std::string> list =
            ListBoxTexts(insertScript ? *insertOrder : *deleteOrder);
        // The file is chosen here, before the work starts.
        ScriptFileChooser& chooser = insertScript ? *insertFileChooser_ : *deleteFileChooser_;
        const std::optional<std::filesystem::path> target =
            chooser.chooseFile(configurationDirectory_);
        if (!target) {
            return;
        }
        ChosenScriptFile chosen(*target);
        ScriptOptions options = scriptOptions_;
        if (!insertScript) {
            options.rowsPerInsert = 1;  // the delete script has no INSERT statements
        }
        CountingProgressSink counted(*progress_,
                                     ProgressCount(list, ProgressCount::Texts::PerLine));
        const CommandRunner::Outcome outcome =
            runner_->run(&counted, messages_, [&](CommandRunner::Sinks& sinks) {
                if (insertScript) {
                    ExportInsertScript(list, dm_, chosen, sinks.progress, sinks.messages,
                                       configurationDirectory_, options);
                } else {
                    ExportDeleteScript(list, dm_, chosen, sinks.progress, sinks.messages,
                                       configurationDirectory_, options);
                }
            });
        if (outcome == CommandRunner::Outcome::Stopped) {
            // The file is as it was.
            showStopped();
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::writeInsertScript() {
    writeScript(true);
}

void MainWindow::writeDeleteScript() {
    writeScript(false);
}

void MainWindow::changeConnection() {
    openConnectionDialog(false);
}

void MainWindow::openConnectionDialog(bool connectionNeeded) {
    if (runner_->busy()) {
        return;
    }
    try {
        // A new dialog on every click, owned by this window. A successful OK has switched the
        // main connection and refreshed this window before the dialog closes; nothing follows.
        QPointer<ConnectionDialog> dialog = new ConnectionDialog(
            dm_, messages_,
            [this](QObject* caller) {
                // A new connection is set: the next save writes Conn.ini again.
                connFileLoad_ = ConnFileLoad::Loaded;
                refreshLists(caller);
            },
            this);
        if (connectionNeeded) {
            dialog->showConnectionNeeded();
        }
        dialog->exec();
        if (dialog) {
            dialog->deleteLater();
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::setScriptOptions(const ScriptOptions& options) {
    scriptOptions_ = options;
    const QString summary = ScriptOptionsSummary(options);
    // Bold while the scripts differ from the window's own.
    QFont font = scriptOptionsButton->font();
    font.setBold(!summary.isEmpty());
    scriptOptionsButton->setFont(font);
    scriptOptionsButton->setToolTip(
        summary.isEmpty()
            ? QStringLiteral("脚本选项：每条 INSERT 的行数、GO 分批、关闭触发器和约束检查。\n"
                             "现在全部为默认值。")
            : QStringLiteral("脚本选项，现在生效的有：\n") + summary);
}

void MainWindow::editScriptOptions() {
    if (runner_->busy()) {
        return;
    }
    ScriptOptionsDialog dialog(scriptOptions_, this);
    if (dialog.exec() == QDialog::Accepted) {
        setScriptOptions(dialog.options());
    }
}

void MainWindow::closeWindow() {
    close();
}

}  // namespace ds
