// Runs the ODBC tests in a UTF-8 locale, as the program runs: QCoreApplication adopts the
// user's locale, and the driver manager converts statement text for drivers without a Unicode
// interface (SQLite's among them) in the locale's character set.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
