#include "StartUp.h"

#include <QApplication>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "ConfigurationFolder.h"
#include "DataModule.h"
#include "DemoDatabase.h"
#include "ExecutableDirectory.h"
#include "InterruptibleEngine.h"
#include "MainWindow.h"
#include "OdbcEngine.h"
#include "QtMessageSink.h"
#include "QtTranslations.h"

namespace ds {

int RunDataScript(int argc, char** argv) {
    QApplication application(argc, argv);
    InstallQtChineseTranslations(application);
    QtMessageSink messages(RunningApplicationTitle());
    try {
        const std::filesystem::path configurationDirectory =
            ConfigurationFolder(ExecutableDirectory());
        OdbcEngine odbc;
        // Esc gives up a connect that waits for the server, as it cancels a statement.
        InterruptibleEngine engine(odbc);
        DataModule dm(engine);
        // The demo database, when scripts/run.sh started its server for want of a Conn.ini.
        const std::optional<std::string> demo = DemoConnectionString(configurationDirectory);
        // Creating the window runs loadConnection; showing it runs refreshLists with the window as
        // caller, before it appears. Without Conn.ini (and without the demo) the window then
        // opens the settings dialog.
        MainWindow form(dm, messages, configurationDirectory);
        if (demo) {
            dm.connection.disconnect();
            dm.connection.setConnectionString(*demo);
            form.setDemoConnection(*demo);
        }
        form.show();
        return QApplication::exec();
    } catch (const std::exception& failure) {
        ReportFailure(messages, failure);
        return 1;
    }
}

}  // namespace ds
