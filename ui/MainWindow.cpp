#include "MainWindow.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ConfigFiles.h"
#include "ConnectionDialog.h"
#include "ListBoxBinding.h"
#include "OrderLists.h"
#include "ScriptExport.h"
#include "TableListModel.h"
#include "UserTables.h"
#include "WindowFonts.h"
#include "WindowIcon.h"

namespace ds {

namespace {

constexpr int ClientWidth = 857;
constexpr int ClientHeight = 614;

template <typename Widget>
Widget* Place(QWidget* parent, const char* name, const QString& caption, int left, int top,
              int width, int height) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    if constexpr (!std::is_same_v<Widget, QListWidget>) {
        widget->setText(caption);
    }
    widget->setGeometry(left, top, width, height);
    return widget;
}

QListWidget* PlaceListBox(QWidget* parent, const char* name, int left, int top, int width,
                          int height) {
    auto* listBox = Place<QListWidget>(parent, name, QString(), left, top, width, height);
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
    setWindowTitle(QStringLiteral("数据脚本生成工具"));
    setWindowIcon(MainWindowIcon());
    setFixedSize(ClientWidth, ClientHeight);
    setFont(MainWindowFont());
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    createControls();
    connectHandlers();
    progress_ = std::make_unique<QtProgressSink>(*progressLabel);
    scriptFileDialogChooser_ = std::make_unique<ScriptFileDialogChooser>(*scriptFileDialog);
    fileChooser_ = scriptFileDialogChooser_.get();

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

    databaseTables = PlaceListBox(this, "databaseTables", 6, 25, 180, 550);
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
    insertOrder = PlaceListBox(this, "insertOrder", 479, 25, 180, 550);
    deleteOrder = PlaceListBox(this, "deleteOrder", 668, 25, 180, 550);

    closeButton = Place<QPushButton>(this, "closeButton", QStringLiteral("关闭"), 8, 583, 41, 26);
    changeConnectionButton = Place<QPushButton>(this, "changeConnectionButton",
                                                QStringLiteral("修改连接"), 52, 583, 69, 26);
    saveConfigurationButton = Place<QPushButton>(this, "saveConfigurationButton",
                                                 QStringLiteral("保存配置"), 127, 583, 56, 26);
    progressLabel = Place<QLabel>(this, "progressLabel", QString(), 215, 584, 242, 23);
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

    // Tab order 0 to 18; the first has the focus when the window opens.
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
}

void MainWindow::showEvent(QShowEvent* event) {
    // Shown by the program (not restored by the window system): centre, then refresh before
    // the window appears.
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
        refreshLists(this);
    }
    QWidget::showEvent(event);
}

void MainWindow::loadConnection() {
    try {
        connFileLoad_ = LoadConnectionFile(configurationDirectory_, dm_.connection, messages_);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::refreshLists(QObject* caller) {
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
        }
        const UserTablesResult tables = ReadUserTables(dm_);
        if (tables.opened) {
            SetListBoxTexts(*databaseTables, tables.tables);
        }
        if (tables.failed) {
            messages_.plainBox(std::string(DatabaseConnectionFailedMessage), tables.failureCause);
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

template <typename Command>
void MainWindow::editChosenList(Command command) {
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

void MainWindow::addAllTables() {
    editChosenList(
        [this](TableListModel& chosen) { CopyAllTables(ReadListBox(*databaseTables), chosen); });
}

void MainWindow::addSelectedTables() {
    editChosenList([this](TableListModel& chosen) {
        AddSelectedTables(ReadListBox(*databaseTables), chosen);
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
    try {
        ConnFileSave connFile = ConnFileSave::Write;
        if (connFileLoad_ == ConnFileLoad::Failed) {
            connFile = ConnFileSave::Keep;
        } else if (demoConnection_ && dm_.connection.connectionString() == *demoConnection_) {
            connFile = ConnFileSave::Demo;
        }
        SaveConfiguration(configurationDirectory_, ListBoxTexts(*chosenTables),
                          ListBoxTexts(*insertOrder), ListBoxTexts(*deleteOrder), dm_.connection,
                          messages_, connFile);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::buildInsertOrder() {
    try {
        SetListBoxTexts(*insertOrder, BuildInsertOrderList(ListBoxTexts(*chosenTables), dm_,
                                                           *progress_, messages_));
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::buildDeleteOrder() {
    try {
        SetListBoxTexts(*deleteOrder, BuildDeleteOrderList(ListBoxTexts(*chosenTables), dm_,
                                                           *progress_, messages_));
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::writeInsertScript() {
    try {
        ExportInsertScript(ListBoxTexts(*insertOrder), dm_, *fileChooser_, *progress_, messages_,
                           configurationDirectory_);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::writeDeleteScript() {
    try {
        ExportDeleteScript(ListBoxTexts(*deleteOrder), dm_, *fileChooser_, *progress_, messages_,
                           configurationDirectory_);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::changeConnection() {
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
        dialog->exec();
        if (dialog) {
            dialog->deleteLater();
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void MainWindow::closeWindow() {
    close();
}

}  // namespace ds
