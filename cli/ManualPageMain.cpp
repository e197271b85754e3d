// Prints the manual page datascript-cli(1), made from the program's help texts; the build
// runs it to write datascript-cli.1.
#include <cstdio>

#include "CliOptions.h"

int main() {
    const std::string page = ds::cli::ManualPage();
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}
