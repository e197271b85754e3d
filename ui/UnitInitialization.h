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

class TFrmConnect : public QDialog {
    Q_OBJECT

public:
    // Reads the main connection's connection string into the boxes. `refreshMainWindow` runs the
    // main window's refresh after a successful OK, with the dialog as caller. The data module and
    // the message sink outlive the dialog.
    TFrmConnect(DataModule& dm, MessageSink& messages,
                std::function<void(QObject* caller)> refreshMainWindow, QWidget* parent = nullptr);
    ~TFrmConnect() override;

    void FormCreate();
    void RadioButton1Click();
    void RadioButton2Click();
    void CheckBox1Click();
    // Lists the server's databases; runs each time the focus moves to CombData from another
    // control of the dialog.
    void CombDataEnter();
    void BtnOKClick();
    void BtnCancelClick();

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* ComBServer;
    QLabel* Label3;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLabel* Label4;
    QLineEdit* EdtUser;
    QLabel* Label5;
    QLineEdit* EdtPassWord;
    QCheckBox* CheckBox1;
    QLabel* Label6;
    QComboBox* CombData;
    QFrame* Bevel1;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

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
    // Set when CombData lost the focus to another window (a message box, another program) or a
    // popup, so that its coming back is not taken for the user entering the box.
    bool combDataLeftDialog_ = false;
    bool outerSizeFitted_ = false;
};

}  // namespace ds
