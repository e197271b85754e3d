// datascript-cli: the lists and scripts of datascript, driven from a shell.
#include "CliMain.h"

int main(int argc, char** argv) {
    return ds::cli::RunCli(argc, argv);
}
