#include "StartUp.h"

#include <QApplication>
#include <exception>
#include <filesystem>

#include "ExecutableDirectory.h"
#include "OdbcEngine.h"
#include "QtMessageSink.h"
#include "Unit1.h"
#include "Unit2.h"

namespace ds {

int RunDataScript(int argc, char** argv) {
    QApplication application(argc, argv);
    QtMessageSink messages(RunningApplicationTitle());
    try {
        const std::filesystem::path configurationDirectory = ExecutableDirectory();
        OdbcEngine engine;
        TDM dm(engine);
        // Creating the window runs FormCreate; showing it runs FormShow with the window as
        // caller, before it appears.
        TForm1 form(dm, messages, configurationDirectory);
        form.show();
        return QApplication::exec();
    } catch (const std::exception& failure) {
        ReportFailure(messages, failure);
        return 1;
    }
}

}  // namespace ds
