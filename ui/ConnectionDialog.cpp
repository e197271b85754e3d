#include "ConnectionDialog.h"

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
#include <QTimer>
#include <exception>
#include <string>
#include <vector>

#include "ControlCharacterValidator.h"
#include "DatabaseBox.h"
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
const char* const ConnectionNeededText = "还没有数据库连接：请先设置要连接的服务器和数据库。";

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

ConnectionDialog::ConnectionDialog(DataModule& dm, MessageSink& messages,
                                   std::function<void(QObject* caller)> refreshMainWindow,
                                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      probeConnection(dm.engine()),
      databaseQuery(probeConnection),
      dm_(dm),
      messages_(messages),
      refreshMainWindow_(std::move(refreshMainWindow)),
      runner_(std::make_unique<CommandRunner>(dm.engine())) {
    setObjectName(QStringLiteral("connectionDialog"));
    setWindowTitle(QStringLiteral("数据库设置"));
    setFont(DialogFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, ButtonFaceColour());
    setPalette(background);
    resize(OuterWidth, OuterHeight);
    if (const QScreen* desktop = screen()) {
        const QPoint centre = desktop->availableGeometry().center();
        move(centre.x() - OuterWidth / 2, centre.y() - OuterHeight / 2);
    }

    createControls();

    connect(windowsLogin, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            chooseWindowsLogin();
        }
    });
    connect(serverLogin, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            chooseServerLogin();
        }
    });
    connect(blankPassword, &QCheckBox::toggled, this, &ConnectionDialog::toggleBlankPassword);
    connect(okButton, &QPushButton::clicked, this, &ConnectionDialog::connectAndSwitch);
    connect(cancelButton, &QPushButton::clicked, this, &ConnectionDialog::cancelSettings);
    databaseBox->installEventFilter(this);
    for (QLineEdit* box : {serverBox, userBox, passwordBox}) {
        box->setValidator(new ControlCharacterValidator(
            *box, [this] { ShowErrorBox(messages_, ControlCharacterMessage); }));
    }

    loadSettings();
    serverBox->setFocus(Qt::OtherFocusReason);
}

ConnectionDialog::~ConnectionDialog() = default;

void ConnectionDialog::createControls() {
    introCaption =
        PlaceLabel(this, "introCaption", "指定下列数据以连接到 SQL Server 数据：", 30, 13, 241, 12);
    serverCaption =
        PlaceLabel(this, "serverCaption", "1.输入或选择服务器名称(&E)", 40, 35, 169, 13);
    serverBox = Place<QLineEdit>(this, "serverBox", 72, 55, 249, 20);
    loginCaption = PlaceLabel(this, "loginCaption", "2.输入登录服务器的信息:", 40, 85, 169, 13);

    windowsLogin = Place<QRadioButton>(this, "windowsLogin", 72, 107, 241, 17);
    windowsLogin->setText(QStringLiteral("使用 Windows NT 集成安全模式(&W)"));
    serverLogin = Place<QRadioButton>(this, "serverLogin", 72, 131, 241, 17);
    serverLogin->setText(QStringLiteral("使用指定的用户名称和密码(&U)"));
    serverLogin->setChecked(true);

    userCaption = PlaceLabel(this, "userCaption", "用户名称(&U)", 72, 161, 69, 12);
    userBox = Place<QLineEdit>(this, "userBox", 144, 156, 172, 20);
    userBox->setText(QStringLiteral("sa"));
    passwordCaption = PlaceLabel(this, "passwordCaption", "密码(&P)", 72, 186, 42, 12);
    passwordBox = Place<QLineEdit>(this, "passwordBox", 144, 183, 172, 20);
    passwordBox->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle(QApplication::style()->name());
    stars->setParent(this);
    passwordBox->setStyle(stars);
    blankPassword = Place<QCheckBox>(this, "blankPassword", 72, 209, 137, 17);
    blankPassword->setText(QStringLiteral("空白密码(&B)"));

    databaseCaption =
        PlaceLabel(this, "databaseCaption", "3.在服务器上选择数据库", 43, 233, 169, 13);
    auto* databases = Place<DatabaseBox>(this, "databaseBox", 69, 252, 245, 20);
    databases->setBeforeOpening([this] { return listBeforeOpening(); });
    databaseBox = databases;
    databaseBox->setEditable(false);
    connectionNeededNote =
        PlaceLabel(this, "connectionNeededNote", ConnectionNeededText, 43, 274, 300, 13);
    QPalette attention = connectionNeededNote->palette();
    attention.setColor(QPalette::WindowText, QColor(0xa0, 0x10, 0x10));
    connectionNeededNote->setPalette(attention);
    connectionNeededNote->hide();

    buttonDivider = Place<QFrame>(this, "buttonDivider", 15, 288, 334, 2);
    buttonDivider->setFrameShape(QFrame::HLine);
    buttonDivider->setFrameShadow(QFrame::Sunken);

    okButton = Place<QPushButton>(this, "okButton", 88, 304, 80, 22);
    okButton->setText(QStringLiteral("确定"));
    okButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    cancelButton = Place<QPushButton>(this, "cancelButton", 216, 304, 80, 22);
    cancelButton->setText(QStringLiteral("取消"));
    cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QPushButton* button : {okButton, cancelButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The server label's accelerator leads to the server box, as the label's text says.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {serverCaption, serverBox}, {userCaption, userBox}, {passwordCaption, passwordBox}};
    for (const auto& [label, buddy] : buddies) {
        label->setBuddy(buddy);
    }
    // A label is as large as its text: where the installed font's line is taller or wider than
    // the one the layout was drawn for, the label grows down and to the right, so that neither
    // the text nor its accelerator's underline is cut off.
    for (QLabel* label : {introCaption, serverCaption, loginCaption, userCaption, passwordCaption,
                          databaseCaption}) {
        const QSize text = label->sizeHint();
        label->resize(std::max(label->width(), text.width()),
                      std::max(label->height(), text.height()));
    }

    QWidget* const tabOrder[] = {serverBox,     windowsLogin, serverLogin, userBox,     passwordBox,
                                 blankPassword, databaseBox,  okButton,    cancelButton};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }

    applyBox(userBox, BoxState{"sa", true});
    applyBox(passwordBox, BoxState{"", true});
}

void ConnectionDialog::loadSettings() {
    const ConnectionFormState state = ReadConnectionString(dm_.connection.connectionString());
    {
        // The boxes are set from the reading below, not by the mode handlers.
        const QSignalBlocker blockIntegrated(windowsLogin);
        const QSignalBlocker blockLogin(serverLogin);
        (state.mode == LoginMode::Login ? serverLogin : windowsLogin)->setChecked(true);
    }
    serverBox->setText(QString::fromStdString(state.server));
    applyModeBoxes(state.boxes);
    databaseBox->clear();
    for (const std::string& database : state.databases) {
        databaseBox->addItem(QString::fromStdString(database));
    }
    databaseBox->setCurrentIndex(state.chosen ? static_cast<int>(*state.chosen) : -1);
}

void ConnectionDialog::showConnectionNeeded() {
    connectionNeededNote->show();
}

void ConnectionDialog::chooseWindowsLogin() {
    applyModeBoxes(
        ModeStates(windowsLogin->isChecked() ? LoginMode::Integrated : LoginMode::Login));
}

void ConnectionDialog::chooseServerLogin() {
    applyModeBoxes(ModeStates(serverLogin->isChecked() ? LoginMode::Login : LoginMode::Integrated));
}

void ConnectionDialog::toggleBlankPassword() {
    const BoxState current{passwordBox->text().toStdString(), passwordBox->isEnabled()};
    applyBox(passwordBox, BlankPasswordState(current, blankPassword->isChecked()));
}

void ConnectionDialog::listDatabases() {
    if (runner_->busy()) {
        return;
    }
    // Whatever happens, the click that moved the focus here does not list again to open the
    // list.
    justListed_ = true;
    struct ClearedLater {
        ConnectionDialog* dialog;
        ~ClearedLater() {
            QTimer::singleShot(0, dialog, [d = dialog] { d->justListed_ = false; });
        }
    } clearedLater{this};
    listingNeeded_ = true;
    if (serverBox->text().isEmpty()) {
        ShowErrorBox(messages_, NoServerMessage);
        return;
    }
    probeConnection.disconnect();
    std::vector<std::string> names;
    bool connected = false;
    std::exception_ptr failure;
    CommandRunner::Outcome outcome = CommandRunner::Outcome::Done;
    try {
        probeConnection.setConnectionString(BuildListingConnectionString(typedSettings()));
        outcome = runner_->run(nullptr, messages_, [&](CommandRunner::Sinks&) {
            probeConnection.connect();
            connected = true;
            ReadServerDatabases(databaseQuery,
                                [&](const std::string& name) { names.push_back(name); });
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (outcome == CommandRunner::Outcome::Stopped) {
        // The list stays as it was.
        probeConnection.disconnect();
        return;
    }
    if (failure && !connected) {
        databaseBox->clear();
        probeConnection.disconnect();
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& cause) {
            ShowErrorBox(messages_, ConnectFailedMessage, FailureCause(cause));
        }
        return;
    }
    databaseBox->clear();
    for (const std::string& name : names) {
        databaseBox->addItem(QString::fromStdString(name));
    }
    databaseBox->setCurrentIndex(-1);
    if (failure) {
        // The names read so far stay listed; none is chosen.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& cause) {
            ReportFailure(messages_, cause);
        }
        return;
    }
    listingNeeded_ = false;
}

bool ConnectionDialog::listBeforeOpening() {
    if (!listingNeeded_) {
        return true;
    }
    if (!justListed_) {
        listDatabases();
    }
    return !listingNeeded_;
}

void ConnectionDialog::connectAndSwitch() {
    if (runner_->busy()) {
        return;
    }
    probeConnection.disconnect();
    if (serverBox->text().isEmpty()) {
        ShowErrorBox(messages_, NoServerMessage);
        return;
    }
    if (databaseBox->currentText().isEmpty()) {
        ShowErrorBox(messages_, NoDatabaseMessage);
        return;
    }
    const std::string text = BuildConnectionString(typedSettings());
    try {
        probeConnection.setConnectionString(text);
        if (runner_->run(nullptr, messages_, [this](CommandRunner::Sinks&) {
                probeConnection.connect();
            }) == CommandRunner::Outcome::Stopped) {
            // Nothing changes; the dialog stays open.
            probeConnection.disconnect();
            return;
        }
    } catch (const std::exception& failure) {
        probeConnection.disconnect();
        ShowErrorBox(messages_, ConnectFailedMessage, FailureCause(failure));
        serverBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The main connection takes the very string the probe connected with.
    dm_.connection.disconnect();
    dm_.connection.setConnectionString(text);
    if (refreshMainWindow_) {
        refreshMainWindow_(this);
    }
    accept();
}

void ConnectionDialog::cancelSettings() {
    reject();
}

bool ConnectionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == databaseBox &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool otherWindow =
            reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (event->type() == QEvent::FocusOut) {
            databaseBoxLeftDialog_ = otherWindow;
        } else {
            const bool returning = databaseBoxLeftDialog_ || otherWindow;
            databaseBoxLeftDialog_ = false;
            if (!returning) {
                listDatabases();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ConnectionDialog::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter and Esc do nothing of their own.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void ConnectionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitOuterSize();
}

void ConnectionDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    fitOuterSize();
}

// The outer size counts the frame, which a window manager reports only once the window is
// shown; then the client area is made as much smaller and the window centred again.
void ConnectionDialog::fitOuterSize() {
    if (outerSizeFitted_ || !isVisible()) {
        return;
    }
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0) {
        return;
    }
    outerSizeFitted_ = true;
    resize(OuterWidth - frame.width(), OuterHeight - frame.height());
    if (const QScreen* desktop = screen()) {
        const QPoint centre = desktop->availableGeometry().center();
        move(centre.x() - OuterWidth / 2, centre.y() - OuterHeight / 2);
    }
}

void ConnectionDialog::applyModeBoxes(const ModeBoxes& boxes) {
    applyBox(passwordBox, boxes.password);
    applyBox(userBox, boxes.user);
    blankPassword->setEnabled(boxes.blankPasswordEnabled);
}

void ConnectionDialog::applyBox(QLineEdit* box, const BoxState& state) {
    box->setText(QString::fromStdString(state.text));
    box->setEnabled(state.enabled);
    QPalette colours = box->palette();
    colours.setColor(QPalette::Base, state.enabled ? WindowColour() : ButtonFaceColour());
    box->setPalette(colours);
}

ConnectionSettings ConnectionDialog::typedSettings() const {
    ConnectionSettings settings;
    settings.mode = serverLogin->isChecked() ? LoginMode::Login : LoginMode::Integrated;
    settings.server = serverBox->text().toStdString();
    settings.user = userBox->text().toStdString();
    settings.password = passwordBox->text().toStdString();
    settings.database = databaseBox->currentText().toStdString();
    return settings;
}

}  // namespace ds
