// A test driver loaded into the real desktop program with LD_PRELOAD: it answers every message
// box with OK and closes the settings dialog with its cancel button; once the main window shows,
// it clicks the buttons named (by object name, blank separated) in
// DATASCRIPT_WINDOW_DRIVER_CLICKS (once the busy cursor is gone), then "保存配置", and ends the
// program after the confirmation.
// The window's caption and its four lists as shown, each box's caption and text, and the
// settings dialog's caption with the visible text of its note, go to the file named by
// DATASCRIPT_WINDOW_DRIVER_LOG, one line each, line breaks written as \n. A program that has not
// shown the confirmation within DATASCRIPT_WINDOW_DRIVER_TIMEOUT_MS (default 20000) ends with exit
// code 3.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

namespace {

// A paragraph of every form of the confirmation.
constexpr char SavedConfirmationPart[] = "要导出脚本的表的列表配置已保存到配置文件TablesList.ini";

void Log(const QString& line) {
    QFile file(qEnvironmentVariable("DATASCRIPT_WINDOW_DRIVER_LOG"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QString flat = line;
        flat.replace(QStringLiteral("\r"), QString()).replace(QStringLiteral("\n"), "\\n");
        file.write((flat + QLatin1Char('\n')).toUtf8());
    }
}

class Driver : public QObject {
public:
    explicit Driver(QObject* parent) : QObject(parent) {
        bool given = false;
        const int limit =
            qEnvironmentVariableIntValue("DATASCRIPT_WINDOW_DRIVER_TIMEOUT_MS", &given);
        timeoutMs_ = given && limit > 0 ? limit : 20000;
        clock_.start();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Driver::step);
        timer->start(20);
    }

private:
    void step() {
        if (clock_.elapsed() > timeoutMs_) {
            Log(QStringLiteral("timeout"));
            QCoreApplication::exit(3);
            std::exit(3);  // also when a modal box's own loop runs
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Log(QStringLiteral("box ") + box->windowTitle() + QLatin1Char('\t') + box->text());
            const bool saved = box->text().contains(QString::fromUtf8(SavedConfirmationPart));
            box->button(QMessageBox::Ok)->click();
            if (saved) {
                QCoreApplication::exit(0);
            }
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal->objectName() == QLatin1String("connectionDialog")) {
            QString note;
            if (auto* label = modal->findChild<QLabel*>(QStringLiteral("connectionNeededNote"));
                label && label->isVisible()) {
                note = label->text();
            }
            Log(QStringLiteral("dialog ") + modal->windowTitle() + QLatin1Char('\t') + note);
            if (auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("cancelButton"))) {
                cancel->click();
            }
            return;
        }
        // Like a user, it waits while the window shows the busy cursor (a command or the
        // start-up's table list waiting on the server).
        if (clicked_ || QApplication::activeModalWidget() != nullptr ||
            QApplication::overrideCursor() != nullptr) {
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QLatin1String("mainWindow") || !window->isVisible()) {
                continue;
            }
            if (auto* save =
                    window->findChild<QPushButton*>(QStringLiteral("saveConfigurationButton"))) {
                Log(QStringLiteral("window ") + window->windowTitle());
                for (const char* name :
                     {"databaseTables", "chosenTables", "insertOrder", "deleteOrder"}) {
                    if (auto* list = window->findChild<QListWidget*>(QLatin1String(name))) {
                        QStringList entries;
                        for (int row = 0; row < list->count(); ++row) {
                            entries << list->item(row)->text();
                        }
                        Log(QStringLiteral("list %1\t%2")
                                .arg(QLatin1String(name), entries.join(QLatin1Char('|'))));
                    }
                }
                clicked_ = true;
                // From the event loop, not from this timer's slot: a click may open a modal box,
                // and a timer does not fire again while its own slot is still running.
                QTimer::singleShot(0, save, [window, save] {
                    const QStringList names =
                        qEnvironmentVariable("DATASCRIPT_WINDOW_DRIVER_CLICKS")
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    for (const QString& name : names) {
                        if (auto* button = window->findChild<QPushButton*>(name)) {
                            button->click();
                        } else {
                            Log(QStringLiteral("no button ") + name);
                        }
                    }
                    save->click();
                });
            }
        }
    }

    QElapsedTimer clock_;
    qint64 timeoutMs_ = 0;
    bool clicked_ = false;
};

void StartDriver() {
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [] { new Driver(QCoreApplication::instance()); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
