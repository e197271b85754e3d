// datascript-cli: the lists and scripts of datascript, driven from a shell.
#include "CliMain.h"

#ifdef __SANITIZE_ADDRESS__
// glibc's gettext keeps the list of the languages it looked the catalogue up for until the
// process ends, which LeakSanitizer would report as a leak at the end of every run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "WideText.h"

// On Windows the arguments come as UTF-16 and are handed on as UTF-8; standard output and error
// carry bytes as they are (no LF to CR LF translation: the scripts end their lines themselves),
// the console shows them as UTF-8 and understands the progress bar's escape sequences.
int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(error, &mode)) {
        ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(ds::WideToUtf8(argv[i]));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return ds::cli::RunCli(argc, pointers.data());
}
#else
int main(int argc, char** argv) {
    return ds::cli::RunCli(argc, argv);
}
#endif
