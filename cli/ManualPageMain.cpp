// Prints the manual page datascript-cli(1), made from the program's help texts, or with
// --bash-completion the program's bash completion; the build runs it to write datascript-cli.1
// and datascript-cli.bash.
#include <cstdio>
#include <cstring>

#include "CliOptions.h"

int main(int argc, char** argv) {
    const bool completion = argc > 1 && std::strcmp(argv[1], "--bash-completion") == 0;
    const std::string text = completion ? ds::cli::BashCompletion() : ds::cli::ManualPage();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}
