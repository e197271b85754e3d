// The program datascript-cli: reads the command line, runs one command on the ODBC engine and
// turns the outcome into the exit code and at most one line on standard error.
#pragma once

namespace ds::cli {

// Runs the program; the result is its exit code.
int RunCli(int argc, char** argv);

}  // namespace ds::cli
