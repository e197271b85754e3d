// write-conn-ini DIR: saves DIR\Conn.ini (and the three list files, empty) as the window's save
// command does, for the connection string in the variable DATASCRIPT_TEST_CONNECTION, its
// password protected with DPAPI. The Windows run of the command-line program reads it back.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "ConfigFiles.h"
#include "MessageSink.h"
#include "Utf8Path.h"

namespace {

class QuietSink final : public ds::MessageSink {
protected:
    void showErrorBox(const std::string&, const std::string&) override {}
    void showPlainBox(const std::string&, const std::string&) override {}
    void showInformationBox(const std::string&, const std::string&) override {}
    void showErrorReport(const std::string&, const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    const char* connection = std::getenv("DATASCRIPT_TEST_CONNECTION");
    if (argc != 2 || !connection) {
        std::fputs("usage: DATASCRIPT_TEST_CONNECTION=... write-conn-ini DIR\n", stderr);
        return 2;
    }
    try {
        QuietSink messages;
        ds::SaveConfiguration(ds::PathFromUtf8(argv[1]), {}, {}, {}, connection, messages);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "write-conn-ini: %s\n", failure.what());
        return 1;
    }
}
