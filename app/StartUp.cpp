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
        OdbcEngine engine;
        DataModule dm(engine);
        // The demo database, when scripts/run.sh started its server for want of a Conn.ini.
        const std::optional<std::string> demo = DemoConnectionString(configurationDirectory);
        DemoMessageSink demoMessages(messages);
        // Creating the window runs loadConnection; showing it runs refreshLists with the window as
        // caller, before it appears.
        MainWindow form(dm, demo ? static_cast<MessageSink&>(demoMessages) : messages,
                        configurationDirectory);
        demoMessages.quiet = false;
        if (demo) {
            dm.connection.disconnect();
            dm.connection.setConnectionString(*demo);
            form.setDemoConnection(*demo);
            form.setWindowTitle(form.windowTitle() + QString::fromUtf8(DemoCaptionSuffix.data(),
                                                                       DemoCaptionSuffix.size()));
        }
        form.show();
        return QApplication::exec();
    } catch (const std::exception& failure) {
        ReportFailure(messages, failure);
        return 1;
    }
}

}  // namespace ds
