// Runs the end-to-end tests in a UTF-8 locale, as the program runs, with a FreeTDS setup of the
// process's own (see UseOwnFreeTdsSetup), made before any ODBC handle exists, and one
// QApplication for the tests that open windows (offscreen unless another platform is asked for).
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <memory>

#include "E2eSupport.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::AddGlobalTestEnvironment(new ds::e2e::FreeTdsEnvironment);
    return RUN_ALL_TESTS();
}
