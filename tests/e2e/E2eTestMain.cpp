// Runs the end-to-end tests in a UTF-8 locale, as the program runs, with a FreeTDS setup of the
// process's own (see UseOwnFreeTdsSetup), made before any ODBC handle exists.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#include "E2eSupport.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ds::e2e::FreeTdsEnvironment);
    return RUN_ALL_TESTS();
}
