/*
 * Builds the main window and runs the commands behind its buttons. Names flow from the table list,
 * filled from the database, into the chosen list; the chosen list is the input of both order
 * lists, and each order list is the input of its own script export. The widgets themselves hold
 * this state and are read again when a command starts. An order list is not rebuilt when the
 * chosen list changes, only by its own button or a refresh. The handlers that do work catch
 * exceptions and report them to the message sink, so that none leaves a Qt slot.
 */
#include "Unit1.h"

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
#include "ListBoxBinding.h"
#include "OrderLists.h"
#include "ScriptExport.h"
#include "TableListModel.h"
#include "UnitInitialization.h"
#include "UserTables.h"
#include "WindowFonts.h"
#include "WindowIcon.h"

namespace ds {

namespace {

constexpr int ClientWidth = 857;
constexpr int ClientHeight = 614;

// The new widget belongs to its parent, which deletes it. QListWidget has no setText, so the
// caption is dropped for it at compile time; a plain if would not compile.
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
    // Several rows can be marked at once, and the editing commands act on all the marked ones.
    listBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The order of the rows carries meaning here, since commands move rows and the order lists are
    // read from top to bottom. Sorting would undo it.
    listBox->setSortingEnabled(false);
    QFont bold = listBox->font();
    bold.setBold(true);
    listBox->setFont(bold);
    return listBox;
}

}  // namespace

TForm1::TForm1(DataModule& dm, MessageSink& messages, std::filesystem::path configurationDirectory,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      dm_(dm),
      messages_(messages),
      configurationDirectory_(std::move(configurationDirectory)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("数据脚本生成工具"));
    setWindowIcon(MainWindowIcon());
    setFixedSize(ClientWidth, ClientHeight);
    setFont(MainWindowFont());
    QPalette buttonFace = palette();
    // The window paints its background with the Window role, so giving that role the button colour
    // makes the form look like a button face.
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    // The order matters: the handlers need the controls, and the progress sink and the file
    // chooser are built on labMessage and sd, which createControls makes. FormCreate comes last
    // because a failure in it is reported through an otherwise complete window.
    createControls();
    connectHandlers();
    progress_ = std::make_unique<QtProgressSink>(*labMessage);
    sdChooser_ = std::make_unique<ScriptFileDialogChooser>(*sd);
    // A plain pointer to the object that sdChooser_ owns; setFileChooser redirects it without
    // destroying the dialog's chooser.
    fileChooser_ = sdChooser_.get();

    FormCreate();
}

// The members go before the QWidget base deletes the child widgets, so the label and the file
// dialog still exist while progress_ and sdChooser_ are destroyed.
TForm1::~TForm1() = default;

void TForm1::createControls() {
    Label1 = Place<QLabel>(this, "Label1", QStringLiteral("数据库的表"), 56, 8, 89, 13);
    Label2 = Place<QLabel>(this, "Label2", QStringLiteral("选择的表"), 304, 8, 81, 13);
    Label3 =
        Place<QLabel>(this, "Label3", QStringLiteral("根据新增顺序生成的列表"), 487, 8, 170, 13);
    Label4 =
        Place<QLabel>(this, "Label4", QStringLiteral("根据删除顺序生成的列表"), 671, 8, 170, 13);

    SourceTables = PlaceListBox(this, "SourceTables", 6, 25, 180, 550);
    BitBtn2 = Place<QPushButton>(this, "BitBtn2", QStringLiteral(">>"), 198, 192, 39, 25);
    BitBtn3 = Place<QPushButton>(this, "BitBtn3", QStringLiteral(">"), 198, 245, 39, 25);
    BitBtn4 = Place<QPushButton>(this, "BitBtn4", QStringLiteral("<"), 198, 298, 39, 25);
    BitBtn5 = Place<QPushButton>(this, "BitBtn5", QStringLiteral("<<"), 198, 352, 39, 25);
    TagertTables = PlaceListBox(this, "TagertTables", 246, 25, 180, 550);
    BitBtn6 = Place<QPushButton>(this, "BitBtn6", QStringLiteral("最前"), 433, 192, 39, 25);
    BitBtn7 = Place<QPushButton>(this, "BitBtn7", QStringLiteral("向上"), 433, 245, 39, 25);
    BitBtn8 = Place<QPushButton>(this, "BitBtn8", QStringLiteral("向下"), 433, 298, 39, 25);
    BitBtn9 = Place<QPushButton>(this, "BitBtn9", QStringLiteral("最后"), 433, 352, 39, 25);
    InsertTablesList = PlaceListBox(this, "InsertTablesList", 479, 25, 180, 550);
    DeleteTablesList = PlaceListBox(this, "DeleteTablesList", 668, 25, 180, 550);

    BtnClose = Place<QPushButton>(this, "BtnClose", QStringLiteral("关闭"), 8, 583, 41, 26);
    Button1 = Place<QPushButton>(this, "Button1", QStringLiteral("修改连接"), 52, 583, 69, 26);
    BitBtn10 = Place<QPushButton>(this, "BitBtn10", QStringLiteral("保存配置"), 127, 583, 56, 26);
    labMessage = Place<QLabel>(this, "labMessage", QString(), 215, 584, 242, 23);
    labMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labMessage->setWordWrap(false);
    labMessage->hide();
    BitBtn11 =
        Place<QPushButton>(this, "BitBtn11", QStringLiteral("生成新增列表"), 484, 583, 85, 27);
    BitBtn1 = Place<QPushButton>(this, "BitBtn1", QStringLiteral("生成新增脚本"), 573, 583, 84, 26);
    BitBtn12 =
        Place<QPushButton>(this, "BitBtn12", QStringLiteral("生成删除列表"), 671, 583, 83, 26);
    BitBtn13 =
        Place<QPushButton>(this, "BitBtn13", QStringLiteral("生成删除脚本"), 763, 583, 83, 26);

    sd = new QFileDialog(this);
    sd->setObjectName(QStringLiteral("sd"));
    SetUpScriptFileDialog(*sd);

    // Tab order 0 to 18; the first has the focus when the window opens.
    QWidget* const order[] = {
        Button1,          BitBtn10,     BitBtn2,      BitBtn3,  BitBtn4,
        BitBtn5,          BitBtn6,      BitBtn7,      BitBtn8,  BitBtn9,
        BitBtn1,          SourceTables, TagertTables, BitBtn11, InsertTablesList,
        DeleteTablesList, BtnClose,     BitBtn12,     BitBtn13,
    };
    // Each call links one neighbouring pair, so the 19 widgets need 18 calls, beginning with
    // Button1 to BitBtn10.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    Button1->setFocus(Qt::OtherFocusReason);
}

void TForm1::connectHandlers() {
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TForm1::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn8Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TForm1::BitBtn9Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TForm1::BitBtn10Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TForm1::BitBtn11Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TForm1::BitBtn12Click);
    // The handler's name does not follow the button's: BitBtn1 exports the insert script.
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BtnToTxtClick);
    connect(BitBtn13, &QPushButton::clicked, this, &TForm1::BitBtn13Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(BtnClose, &QPushButton::clicked, this, &TForm1::BtnCloseClick);
    connect(SourceTables, &QListWidget::itemDoubleClicked, this, &TForm1::SourceTablesDblClick);
    connect(TagertTables, &QListWidget::itemDoubleClicked, this, &TForm1::TagertTablesDblClick);
}

void TForm1::showEvent(QShowEvent* event) {
    // Shown by the program (not restored by the window system): centre, then refresh before
    // the window appears.
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // On an available area of 1920 by 1040 at the origin, the centre (959, 519) less the
            // form's own centre (428, 306) puts the window at (531, 213).
            move(screen->availableGeometry().center() - rect().center());
        }
        // Passing the window itself makes FormShow load the list files. This happens at each show
        // that the program asks for, so showing the window again after hiding it replaces unsaved
        // lists with the saved ones.
        FormShow(this);
    }
    QWidget::showEvent(event);
}

void TForm1::FormCreate() {
    try {
        // The result is remembered for BitBtn10Click, which decides from it whether Conn.ini may
        // be written.
        connFileLoad_ = LoadConnectionFile(configurationDirectory_, dm_.connection, messages_);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void TForm1::FormShow(QObject* caller) {
    try {
        // Emptied before anything is read, so that a failure further down cannot leave lists
        // belonging to the previous state.
        TagertTables->clear();
        InsertTablesList->clear();
        DeleteTablesList->clear();
        // The settings dialog passes itself as the caller, so after a change of connection the
        // three lists stay empty instead of being filled with the saved names.
        if (caller == this) {
            std::vector<std::string> chosen;
            std::vector<std::string> insertList;
            std::vector<std::string> deleteList;
            LoadListFiles(configurationDirectory_, chosen, insertList, deleteList);
            SetListBoxTexts(*TagertTables, chosen);
            SetListBoxTexts(*InsertTablesList, insertList);
            SetListBoxTexts(*DeleteTablesList, deleteList);
        }
        const UserTablesResult tables = ReadUserTables(dm_);
        // The two flags are tested separately. When the tables were not opened, the table list
        // keeps the entries it had.
        if (tables.opened) {
            SetListBoxTexts(*SourceTables, tables.tables);
        }
        if (tables.failed) {
            messages_.plainBox(std::string(DatabaseConnectionFailedMessage), tables.failureCause);
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

// Takes the chosen list into a model, lets the command change the model and writes it back. If the
// command throws, the widget is untouched, because the write comes after it. The template can be
// defined here since only this file instantiates it.
template <typename Command>
void TForm1::editChosenList(Command command) {
    try {
        TableListModel chosen = ReadListBox(*TagertTables);
        command(chosen);
        WriteListBox(*TagertTables, chosen);
        // Keeps the first marked row in view after a move or an addition; with no row marked the
        // list is not scrolled.
        if (const std::optional<std::size_t> first = chosen.firstMarked()) {
            TagertTables->scrollToItem(TagertTables->item(static_cast<int>(*first)));
        }
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void TForm1::BitBtn2Click() {
    editChosenList(
        [this](TableListModel& chosen) { CopyAllTables(ReadListBox(*SourceTables), chosen); });
}

void TForm1::BitBtn3Click() {
    editChosenList(
        [this](TableListModel& chosen) { AddSelectedTables(ReadListBox(*SourceTables), chosen); });
}

void TForm1::BitBtn4Click() {
    editChosenList(RemoveSelectedTables);
}

void TForm1::BitBtn5Click() {
    editChosenList(RemoveAllTables);
}

void TForm1::BitBtn6Click() {
    editChosenList(MoveSelectedToTop);
}

void TForm1::BitBtn7Click() {
    editChosenList(MoveSelectedUp);
}

void TForm1::BitBtn8Click() {
    editChosenList(MoveSelectedDown);
}

void TForm1::BitBtn9Click() {
    editChosenList(MoveSelectedToBottom);
}

void TForm1::SourceTablesDblClick(QListWidgetItem* item) {
    const int row = SourceTables->row(item);
    // row() gives -1 for an item that is not in this list; cast to an index it would become a huge
    // number.
    if (row < 0) {
        return;
    }
    editChosenList([this, row](TableListModel& chosen) {
        // Builds a model in which only the clicked row is marked, leaving the list's real
        // selection out of it. With rows 1 and 4 selected, a double-click on row 4 passes {4}, so
        // row 1 is not added.
        const TableListModel clicked(ListBoxTexts(*SourceTables), {static_cast<std::size_t>(row)});
        AddSelectedTables(clicked, chosen);
    });
}

void TForm1::TagertTablesDblClick(QListWidgetItem* item) {
    const int row = TagertTables->row(item);
    if (row < 0) {
        return;
    }
    editChosenList([row](TableListModel& chosen) {
        // Replaces the marks with the clicked row alone before removing, for otherwise the other
        // selected entries would go too.
        chosen = TableListModel(chosen.texts(), {static_cast<std::size_t>(row)});
        RemoveSelectedTables(chosen);
    });
}

void TForm1::BitBtn10Click() {
    try {
        // The failed load is tested first and so wins over the demo case. The demo case needs an
        // exact match of the strings: as soon as the main connection holds a different one, the
        // ordinary write applies again.
        ConnFileSave connFile = ConnFileSave::Write;
        if (connFileLoad_ == ConnFileLoad::Failed) {
            connFile = ConnFileSave::Keep;
        } else if (demoConnection_ && dm_.connection.connectionString() == *demoConnection_) {
            connFile = ConnFileSave::Demo;
        }
        SaveConfiguration(configurationDirectory_, ListBoxTexts(*TagertTables),
                          ListBoxTexts(*InsertTablesList), ListBoxTexts(*DeleteTablesList),
                          dm_.connection, messages_, connFile);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void TForm1::BitBtn11Click() {
    try {
        // The new list is complete before the box is touched, so a build that throws leaves the
        // earlier order list in place.
        SetListBoxTexts(*InsertTablesList, BuildInsertOrderList(ListBoxTexts(*TagertTables), dm_,
                                                                *progress_, messages_));
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void TForm1::BitBtn12Click() {
    try {
        // Starts from the chosen list as well, not from the insert list, so the two order lists
        // can be built independently and in either sequence.
        SetListBoxTexts(*DeleteTablesList, BuildDeleteOrderList(ListBoxTexts(*TagertTables), dm_,
                                                                *progress_, messages_));
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void TForm1::BtnToTxtClick() {
    try {
        // Exports the insert list as it stands in the box. Changes made to the chosen list since
        // then reach the script only after the list has been generated again.
        ExportInsertScript(ListBoxTexts(*InsertTablesList), dm_, *fileChooser_, *progress_,
                           messages_, configurationDirectory_);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void TForm1::BitBtn13Click() {
    try {
        ExportDeleteScript(ListBoxTexts(*DeleteTablesList), dm_, *fileChooser_, *progress_,
                           messages_, configurationDirectory_);
    } catch (const std::exception& failure) {
        ReportFailure(messages_, failure);
    }
}

void TForm1::Button1Click() {
    try {
        // A new dialog on every click, owned by this window. A successful OK has switched the
        // main connection and refreshed this window before the dialog closes; nothing follows.
        QPointer<TFrmConnect> dialog = new TFrmConnect(
            dm_, messages_,
            [this](QObject* caller) {
                // A new connection is set: the next save writes Conn.ini again.
                connFileLoad_ = ConnFileLoad::Loaded;
                // The caller here is the dialog and not this window, so FormShow empties the lists
                // without loading the files.
                FormShow(caller);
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

void TForm1::BtnCloseClick() {
    close();
}

}  // namespace ds
