/*
 * Runs the modal dialog that chooses server, login and database, and switches the main connection
 * when OK succeeds. FormCreate fills the boxes from the main connection's string. Entering the
 * database box lists the server's databases through probeConnection, a separate connection, and
 * BtnOKClick tries the final string on it too, so the main connection is left alone until that
 * string has worked. Both paths collect the boxes through typedSettings. The user and password
 * boxes change text, enabled state and colour together through applyBox.
 */
#include "UnitInitialization.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>

#include "ControlCharacterValidator.h"
#include "ServerDatabases.h"

namespace ds {

namespace {

constexpr int OuterWidth = 382;
constexpr int OuterHeight = 365;

const char* const NoServerMessage = "您可能没有选择服务器！";
const char* const NoDatabaseMessage = "您没有选择相应的数据库！";
const char* const ConnectFailedMessage = "数据库连接失败！请检查服务器名称和登录名称及密码！";
// A line break pasted into a box would end up in Conn.ini, whose single line it would break.
const char* const ControlCharacterMessage =
    "服务器名称、用户名称和密码中不能含有换行符等控制字符！";

// Shows each character of a password box as "*".
class StarPasswordStyle final : public QProxyStyle {
public:
    explicit StarPasswordStyle(const QString& baseStyle) : QProxyStyle(baseStyle) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// "宋体" at 12 pixels (9 points at 96 dots per inch); Qt falls back along the list to a font
// that is installed and shows Chinese.
QFont DialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback")});
    font.setPixelSize(12);
    return font;
}

// Read from the application's palette and not from a box, whose own Base colour applyBox
// overwrites.
QColor WindowColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

template <typename Control>
Control* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, const char* caption, int left, int top,
                   int width, int height) {
    QLabel* label = Place<QLabel>(parent, name, left, top, width, height);
    label->setText(QString::fromUtf8(caption));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

TFrmConnect::TFrmConnect(DataModule& dm, MessageSink& messages,
                         std::function<void(QObject* caller)> refreshMainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      probeConnection(dm.engine()),
      databaseQuery(probeConnection),
      dm_(dm),
      messages_(messages),
      refreshMainWindow_(std::move(refreshMainWindow)) {
    setObjectName(QStringLiteral("FrmConnect"));
    setWindowTitle(QStringLiteral("数据库设置"));
    setFont(DialogFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, ButtonFaceColour());
    setPalette(background);
    resize(OuterWidth, OuterHeight);
    // A first placement that takes the outer size for the client size, as the frame is not known
    // yet. fitOuterSize repeats it with the real frame.
    if (const QScreen* desktop = screen()) {
        const QPoint centre = desktop->availableGeometry().center();
        move(centre.x() - OuterWidth / 2, centre.y() - OuterHeight / 2);
    }

    // Checks RadioButton2 while nothing is connected yet, so the initial state does not run a mode
    // handler.
    createControls();

    // A switch of mode makes both buttons emit toggled; the test lets only the newly checked one
    // act. Clicking the button that is already checked emits nothing, so the typed login is not
    // reset.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            RadioButton1Click();
        }
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            RadioButton2Click();
        }
    });
    connect(CheckBox1, &QCheckBox::toggled, this, &TFrmConnect::CheckBox1Click);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmConnect::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmConnect::BtnCancelClick);
    // Lets eventFilter see when the database box gains or loses focus, which is what starts the
    // listing.
    CombData->installEventFilter(this);
    for (QLineEdit* box : {ComBServer, EdtUser, EdtPassWord}) {
        box->setValidator(new ControlCharacterValidator(
            *box, [this] { ShowErrorBox(messages_, ControlCharacterMessage); }));
    }

    // Runs with the signals connected, which is why it blocks those of the radio buttons.
    FormCreate();
    // Starting at the server box also keeps the opening of the dialog from entering the database
    // box and so from connecting.
    ComBServer->setFocus(Qt::OtherFocusReason);
}

TFrmConnect::~TFrmConnect() = default;

void TFrmConnect::createControls() {
    Label1 = PlaceLabel(this, "Label1", "指定下列数据以连接到 SQL Server 数据：", 30, 13, 241, 12);
    Label2 = PlaceLabel(this, "Label2", "1.输入或选择服务器名称(&E)", 40, 35, 169, 13);
    ComBServer = Place<QLineEdit>(this, "ComBServer", 72, 55, 249, 20);
    Label3 = PlaceLabel(this, "Label3", "2.输入登录服务器的信息:", 40, 85, 169, 13);

    RadioButton1 = Place<QRadioButton>(this, "RadioButton1", 72, 107, 241, 17);
    RadioButton1->setText(QStringLiteral("使用 Windows NT 集成安全模式(&W)"));
    RadioButton2 = Place<QRadioButton>(this, "RadioButton2", 72, 131, 241, 17);
    RadioButton2->setText(QStringLiteral("使用指定的用户名称和密码(&U)"));
    RadioButton2->setChecked(true);

    Label4 = PlaceLabel(this, "Label4", "用户名称(&U)", 72, 161, 69, 12);
    EdtUser = Place<QLineEdit>(this, "EdtUser", 144, 156, 172, 20);
    EdtUser->setText(QStringLiteral("sa"));
    Label5 = PlaceLabel(this, "Label5", "密码(&P)", 72, 186, 42, 12);
    EdtPassWord = Place<QLineEdit>(this, "EdtPassWord", 144, 183, 172, 20);
    EdtPassWord->setEchoMode(QLineEdit::Password);
    // Built from the style's name, so the proxy gets a base style of its own. Given the
    // application's style object, a QProxyStyle would take ownership of it.
    auto* stars = new StarPasswordStyle(QApplication::style()->name());
    // setStyle does not take ownership, so the dialog is made the parent that deletes the style.
    stars->setParent(this);
    EdtPassWord->setStyle(stars);
    CheckBox1 = Place<QCheckBox>(this, "CheckBox1", 72, 209, 137, 17);
    CheckBox1->setText(QStringLiteral("空白密码(&B)"));

    Label6 = PlaceLabel(this, "Label6", "3.在服务器上选择数据库", 43, 233, 169, 13);
    CombData = Place<QComboBox>(this, "CombData", 69, 252, 245, 20);
    CombData->setEditable(false);

    Bevel1 = Place<QFrame>(this, "Bevel1", 15, 288, 334, 2);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    BtnOK = Place<QPushButton>(this, "BtnOK", 88, 304, 80, 22);
    BtnOK->setText(QStringLiteral("确定"));
    BtnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BtnCancel = Place<QPushButton>(this, "BtnCancel", 216, 304, 80, 22);
    BtnCancel->setText(QStringLiteral("取消"));
    BtnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QPushButton* button : {BtnOK, BtnCancel}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text
        // box would then press one of them.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The server label's accelerator leads to the server box, as the label's text says.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {Label2, ComBServer}, {Label4, EdtUser}, {Label5, EdtPassWord}};
    for (const auto& [label, buddy] : buddies) {
        label->setBuddy(buddy);
    }
    // A label is as large as its text: where the installed font's line is taller or wider than
    // the one the layout was drawn for, the label grows down and to the right, so that neither
    // the text nor its accelerator's underline is cut off.
    for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6}) {
        const QSize text = label->sizeHint();
        // Only ever enlarges: a label laid out 12 high whose text needs 15 becomes 15 high, while
        // one with room to spare keeps its size.
        label->resize(std::max(label->width(), text.width()),
                      std::max(label->height(), text.height()));
    }

    QWidget* const tabOrder[] = {ComBServer, RadioButton1, RadioButton2, EdtUser,  EdtPassWord,
                                 CheckBox1,  CombData,     BtnOK,        BtnCancel};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }

    applyBox(EdtUser, BoxState{"sa", true});
    applyBox(EdtPassWord, BoxState{"", true});
}

void TFrmConnect::FormCreate() {
    const ConnectionFormState state = ReadConnectionString(dm_.connection.connectionString());
    {
        // The boxes are set from the reading below, not by the mode handlers.
        const QSignalBlocker blockIntegrated(RadioButton1);
        const QSignalBlocker blockLogin(RadioButton2);
        (state.mode == LoginMode::Login ? RadioButton2 : RadioButton1)->setChecked(true);
    }
    ComBServer->setText(QString::fromStdString(state.server));
    applyModeBoxes(state.boxes);
    CombData->clear();
    for (const std::string& database : state.databases) {
        CombData->addItem(QString::fromStdString(database));
    }
    // Set explicitly because a combo box selects the first item added to it when empty. At -1 the
    // current text is empty, and BtnOKClick then asks for a database.
    CombData->setCurrentIndex(state.chosen ? static_cast<int>(*state.chosen) : -1);
}

void TFrmConnect::RadioButton1Click() {
    // ModeStates is given the mode alone, and applyBox writes the texts it returns, so a user name
    // or password typed before does not survive a switch of mode.
    applyModeBoxes(
        ModeStates(RadioButton1->isChecked() ? LoginMode::Integrated : LoginMode::Login));
}

void TFrmConnect::RadioButton2Click() {
    applyModeBoxes(
        ModeStates(RadioButton2->isChecked() ? LoginMode::Login : LoginMode::Integrated));
}

void TFrmConnect::CheckBox1Click() {
    // The box's present text and enabled state go in together with the check mark, so the new
    // state can depend on all three.
    const BoxState current{EdtPassWord->text().toStdString(), EdtPassWord->isEnabled()};
    applyBox(EdtPassWord, BlankPasswordState(current, CheckBox1->isChecked()));
}

void TFrmConnect::CombDataEnter() {
    // Without a server name nothing is tried, and the names already listed stay as they are.
    if (ComBServer->text().isEmpty()) {
        ShowErrorBox(messages_, NoServerMessage);
        return;
    }
    probeConnection.disconnect();
    try {
        // The settings are read before the list is cleared below, so they still contain the
        // database that was chosen.
        probeConnection.setConnectionString(BuildListingConnectionString(typedSettings()));
        probeConnection.connect();
    } catch (const std::exception& failure) {
        // Names from an earlier server must not remain on offer after a failed connection.
        CombData->clear();
        probeConnection.disconnect();
        ShowErrorBox(messages_, ConnectFailedMessage, FailureCause(failure));
        return;
    }
    // Clearing before each reading keeps repeated visits to the box from listing the same names
    // again.
    CombData->clear();
    try {
        ReadServerDatabases(databaseQuery, [this](const std::string& name) {
            CombData->addItem(QString::fromStdString(name));
        });
    } catch (const std::exception& failure) {
        // The names read so far stay listed; none is chosen.
        CombData->setCurrentIndex(-1);
        ReportFailure(messages_, failure);
        return;
    }
    // Undoes the automatic selection of the first name. An earlier choice is not restored either,
    // so the database has to be picked again after each listing.
    CombData->setCurrentIndex(-1);
}

// Checks the boxes, tries the string on the probe and only then touches the main connection. A
// return on the way leaves the dialog open and the main connection and window unchanged.
void TFrmConnect::BtnOKClick() {
    probeConnection.disconnect();
    if (ComBServer->text().isEmpty()) {
        ShowErrorBox(messages_, NoServerMessage);
        return;
    }
    if (CombData->currentText().isEmpty()) {
        ShowErrorBox(messages_, NoDatabaseMessage);
        return;
    }
    // Built once, because the string that was tested and the one handed over must be the same.
    const std::string text = BuildConnectionString(typedSettings());
    try {
        probeConnection.setConnectionString(text);
        probeConnection.connect();
    } catch (const std::exception& failure) {
        probeConnection.disconnect();
        ShowErrorBox(messages_, ConnectFailedMessage, FailureCause(failure));
        ComBServer->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The main connection takes the very string the probe connected with.
    dm_.connection.disconnect();
    dm_.connection.setConnectionString(text);
    // Runs after the main connection has its new string, as the refresh reads the tables through
    // it, and before accept(), so the window is up to date when the dialog closes. An empty
    // function is skipped.
    if (refreshMainWindow_) {
        refreshMainWindow_(this);
    }
    accept();
}

void TFrmConnect::BtnCancelClick() {
    reject();
}

// Starts the listing when the user really enters the database box, for instance by Tab, and not
// when focus comes back from another window or from the drop-down list. Otherwise closing an error
// box raised by the listing would start the listing again.
bool TFrmConnect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CombData &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The cast is valid because the condition above admits only the two focus event types.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool otherWindow =
            reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (event->type() == QEvent::FocusOut) {
            // Remembers why the box lost focus, since the reason given on the way back need not
            // tell.
            combDataLeftDialog_ = otherWindow;
        } else {
            const bool returning = combDataLeftDialog_ || otherWindow;
            // Reset before CombDataEnter, not after it: an error box opened in there takes the
            // focus away and sets the flag anew, and that value is needed when the box closes.
            combDataLeftDialog_ = false;
            if (!returning) {
                CombDataEnter();
            }
        }
    }
    // The event is passed on in each case, so the combo box still handles its own focus change.
    return QDialog::eventFilter(watched, event);
}

void TFrmConnect::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter and Esc do nothing of their own.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Accepting here without calling the base class matters for Esc, on which QDialog
            // would reject and close.
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void TFrmConnect::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitOuterSize();
}

void TFrmConnect::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // A second chance for the fitting, in case the frame was still unknown in showEvent.
    fitOuterSize();
}

// The outer size counts the frame, which a window manager reports only once the window is
// shown; then the client area is made as much smaller and the window centred again.
void TFrmConnect::fitOuterSize() {
    if (outerSizeFitted_ || !isVisible()) {
        return;
    }
    const QSize frame = frameGeometry().size() - geometry().size();
    // No frame has been reported yet; the flag stays unset, so a later move or show tries again.
    if (frame.width() <= 0 && frame.height() <= 0) {
        return;
    }
    // Set before resize and move, because that move comes back here through moveEvent.
    outerSizeFitted_ = true;
    // With a frame adding 16 by 39 pixels, the client area becomes 366 by 326 and the whole window
    // 382 by 365.
    resize(OuterWidth - frame.width(), OuterHeight - frame.height());
    if (const QScreen* desktop = screen()) {
        const QPoint centre = desktop->availableGeometry().center();
        move(centre.x() - OuterWidth / 2, centre.y() - OuterHeight / 2);
    }
}

void TFrmConnect::applyModeBoxes(const ModeBoxes& boxes) {
    applyBox(EdtPassWord, boxes.password);
    applyBox(EdtUser, boxes.user);
    // Only enables or disables the check box; its mark stays as it was.
    CheckBox1->setEnabled(boxes.blankPasswordEnabled);
}

void TFrmConnect::applyBox(QLineEdit* box, const BoxState& state) {
    box->setText(QString::fromStdString(state.text));
    box->setEnabled(state.enabled);
    QPalette colours = box->palette();
    // Without a colour group, setColor covers the active, inactive and disabled states alike, so a
    // disabled box takes the button colour and an enabled one the window colour.
    colours.setColor(QPalette::Base, state.enabled ? WindowColour() : ButtonFaceColour());
    box->setPalette(colours);
}

ConnectionSettings TFrmConnect::typedSettings() const {
    ConnectionSettings settings;
    // The mode tells the string builders which login applies; user and password are copied in both
    // modes.
    settings.mode = RadioButton2->isChecked() ? LoginMode::Login : LoginMode::Integrated;
    settings.server = ComBServer->text().toStdString();
    settings.user = EdtUser->text().toStdString();
    settings.password = EdtPassWord->text().toStdString();
    settings.database = CombData->currentText().toStdString();
    return settings;
}

}  // namespace ds
