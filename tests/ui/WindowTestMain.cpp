// The main of the window tests: one QApplication for every test, on the offscreen platform
// unless another one is asked for (QT_QPA_PLATFORM=xcb under Xvfb, for screenshots).
#include <gtest/gtest.h>

#include <QApplication>

#include "QtTranslations.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As in the program: Qt's own dialogs speak Chinese.
    ds::InstallQtChineseTranslations(app);
    return RUN_ALL_TESTS();
}
