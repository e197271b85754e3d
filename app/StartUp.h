// The program's start-up sequence: the application, the data module on the ODBC engine, the
// main window; it returns when the main window has closed.
#pragma once

namespace ds {

// Runs the tool; the result is the program's exit code.
int RunDataScript(int argc, char** argv);

}  // namespace ds
