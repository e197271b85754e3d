// The database settings dialog: the user picks a server, a way of logging in and a database; OK
// tests the new connection string on the dialog's own probe connection before it hands the same
// string to the main connection and has the main window refresh its table list.
#pragma once

#include <QDialog>
#include <functional>

#include "ConnectionForm.h"
#include "DataModule.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ds {

class ConnectionDialog : public QDialog {
    Q_OBJECT

public:
    // Reads the main connection's connection string into the boxes. `refreshMainWindow` runs the
    // main window's refresh after a successful OK, with the dialog as caller. The data module and
    // the message sink outlive the dialog.
    ConnectionDialog(DataModule& dm, MessageSink& messages,
                     std::function<void(QObject* caller)> refreshMainWindow,
                     QWidget* parent = nullptr);
    ~ConnectionDialog() override;

    // Reads the main connection's connection string into the boxes.
    void loadSettings();
    // The login radio buttons: enable and fill the user and password boxes for the mode.
    void chooseWindowsLogin();
    void chooseServerLogin();
    // The blank-password box: empties and locks the password box, or unlocks it.
    void toggleBlankPassword();
    // Lists the server's databases; runs each time the focus moves to databaseBox from another
    // control of the dialog.
    void listDatabases();
    // OK: connects the probe connection with the typed settings and, when that succeeds, hands
    // the same string to the main connection, refreshes the main window and closes.
    void connectAndSwitch();
    // Cancel: closes the dialog and changes nothing.
    void cancelSettings();

    QLabel* introCaption;
    QLabel* serverCaption;
    QLineEdit* serverBox;
    QLabel* loginCaption;
    QRadioButton* windowsLogin;
    QRadioButton* serverLogin;
    QLabel* userCaption;
    QLineEdit* userBox;
    QLabel* passwordCaption;
    QLineEdit* passwordBox;
    QCheckBox* blankPassword;
    QLabel* databaseCaption;
    QComboBox* databaseBox;
    QFrame* buttonDivider;
    QPushButton* okButton;
    QPushButton* cancelButton;

    // The probe connection, and the query on it that lists the databases.
    DbConnection probeConnection;
    DbQuery databaseQuery;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createControls();
    void applyModeBoxes(const ModeBoxes& boxes);
    void applyBox(QLineEdit* box, const BoxState& state);
    ConnectionSettings typedSettings() const;
    void fitOuterSize();

    DataModule& dm_;
    MessageSink& messages_;
    std::function<void(QObject*)> refreshMainWindow_;
    // Set when databaseBox lost the focus to another window (a message box, another program) or a
    // popup, so that its coming back is not taken for the user entering the box.
    bool databaseBoxLeftDialog_ = false;
    bool outerSizeFitted_ = false;
};

}  // namespace ds
