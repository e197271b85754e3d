// The database settings dialog: the user picks a server, a way of logging in and a database; OK
// tests the new connection string on the dialog's own probe connection before it hands the same
// string to the main connection and has the main window refresh its table list.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "CommandRunner.h"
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
    // Shows the line that says a connection is needed (the first start, without Conn.ini).
    void showConnectionNeeded();
    // The login radio buttons: enable and fill the user and password boxes for the mode.
    void chooseWindowsLogin();
    void chooseServerLogin();
    // The blank-password box: empties and locks the password box, or unlocks it.
    void toggleBlankPassword();
    // Lists the server's databases; runs each time the focus moves to databaseBox from another
    // control of the dialog, and when the list is opened after a listing failed. Connecting and
    // listing run while the dialog keeps repainting; Esc stops them and keeps the list.
    void listDatabases();
    // OK: connects the probe connection with the typed settings and, when that succeeds, hands
    // the same string to the main connection, refreshes the main window and closes. Esc stops the
    // connect and changes nothing.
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
    // Added below the database box: shown when the tool has no connection yet.
    QLabel* connectionNeededNote;

    // The probe connection, and the query on it that lists the databases.
    DbConnection probeConnection;
    DbQuery databaseQuery;

    // The dialog's database work, if any: Esc stops it.
    CommandRunner& commandRunner() { return *runner_; }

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

    // Whether the list opens: after a failed listing, only once a new listing has succeeded.
    bool listBeforeOpening();

    DataModule& dm_;
    MessageSink& messages_;
    std::function<void(QObject*)> refreshMainWindow_;
    std::unique_ptr<CommandRunner> runner_;
    // The last listing failed (or was stopped): opening the list lists again.
    bool listingNeeded_ = false;
    // A listing ran in the event being handled (the click that moved the focus into the box also
    // opens its list): it is not run again for the opening.
    bool justListed_ = false;
    // Set when databaseBox lost the focus to another window (a message box, another program) or a
    // popup, so that its coming back is not taken for the user entering the box.
    bool databaseBoxLeftDialog_ = false;
    bool outerSizeFitted_ = false;
};

}  // namespace ds
