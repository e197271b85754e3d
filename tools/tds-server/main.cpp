// tds-test-server: serves a test-double fixture over the SQL Server protocol (TDS 7.4) on the
// loopback interface, for end-to-end tests through a real SQL Server ODBC driver and for the
// demo. It never connects anywhere itself.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Collation.h"
#include "DoubleBackend.h"
#include "FixtureLoader.h"
#include "GeneratedTable.h"
#include "Log.h"
#include "Server.h"

namespace {

constexpr std::string_view Usage =
    "usage: tds-test-server --fixture FILE [--port N] [--collation NAME]\n"
    "                       [--password-env VAR] [--drop-on-table NAME[:ROWS]]\n"
    "                       [--stall-on-table NAME[:ROWS]] [--generated-table NAME:ROWS]...\n"
    "                       [--verbose]\n"
    "Serves FILE on 127.0.0.1 (port N, or a free one) and prints\n"
    "\"listening on 127.0.0.1:PORT\" once it accepts connections. SIGTERM or SIGINT stops it.\n"
    "--password-env gives every login of FILE the password held by environment variable VAR.\n"
    "--drop-on-table closes the connection once the rows of NAME have been asked for, after\n"
    "ROWS rows (default 0).\n"
    "--stall-on-table sends ROWS rows of NAME (default 0) and then nothing more until the\n"
    "client cancels or goes away.\n"
    "--generated-table adds table NAME to the first database of FILE, with ROWS rows made from\n"
    "their index (nine columns of the common types; nothing is stored).\n";

struct GeneratedTableOption {
    std::string name;
    std::uint64_t rows = 0;
};

struct Arguments {
    std::string fixture;
    std::string passwordVariable;
    std::uint16_t port = 0;
    bool verbose = false;
    std::vector<GeneratedTableOption> generatedTables;
    ds::tds::DoubleBackendOptions backend;
};

bool ParseNumber(std::string_view text, unsigned long long max, unsigned long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
}

// "NAME[:ROWS]" of a cue on a table's rows; ROWS defaults to 0.
bool ParseTableCue(std::string_view option, std::optional<std::string>& table,
                   std::uint64_t& rows) {
    const std::size_t colon = option.rfind(':');
    unsigned long long count = 0;
    if (colon != std::string_view::npos && ParseNumber(option.substr(colon + 1), ~0ull, count)) {
        option = option.substr(0, colon);
    }
    if (option.empty()) {
        return false;
    }
    table = std::string(option);
    rows = count;
    return true;
}

bool ParseArguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> std::string_view { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--fixture") {
            args.fixture = value();
        } else if (a == "--port") {
            unsigned long long port = 0;
            if (!ParseNumber(value(), 65535, port)) {
                return false;
            }
            args.port = static_cast<std::uint16_t>(port);
        } else if (a == "--collation") {
            args.backend.collation = value();
            if (!ds::tds::FindCollation(args.backend.collation)) {
                std::cerr << "unknown collation " << args.backend.collation << "\n";
                return false;
            }
        } else if (a == "--drop-on-table") {
            if (!ParseTableCue(value(), args.backend.dropOnTable, args.backend.dropAfterRows)) {
                return false;
            }
        } else if (a == "--stall-on-table") {
            if (!ParseTableCue(value(), args.backend.stallOnTable, args.backend.stallAfterRows)) {
                return false;
            }
        } else if (a == "--generated-table") {
            const std::string_view option = value();
            const std::size_t colon = option.rfind(':');
            unsigned long long rows = 0;
            if (colon == std::string_view::npos || colon == 0 ||
                !ParseNumber(option.substr(colon + 1), ~0ull, rows)) {
                return false;
            }
            args.generatedTables.push_back({std::string(option.substr(0, colon)), rows});
        } else if (a == "--password-env") {
            args.passwordVariable = value();
            if (args.passwordVariable.empty()) {
                return false;
            }
        } else if (a == "--verbose") {
            args.verbose = true;
        } else {
            return false;
        }
    }
    return !args.fixture.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::cerr << Usage;
        return 2;
    }
    // Block the stop signals in every thread; the accept loop reads them from a descriptor.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("signalfd");
        return 1;
    }

    ds::tds::Log log(std::cerr, args.verbose);
    try {
        ds::ServerFixture fixture = ds::ReadServerFixture(args.fixture);
        if (!args.passwordVariable.empty()) {
            // The password travels in the environment, never on a command line that every user
            // of the machine can read.
            const char* password = std::getenv(args.passwordVariable.c_str());
            if (password == nullptr || *password == '\0') {
                std::cerr << "tds-test-server: " << args.passwordVariable << " holds no password\n";
                close(stopFd);
                return 2;
            }
            for (ds::FixtureLogin& login : fixture.logins) {
                login.password = password;
            }
        }
        if (!args.generatedTables.empty()) {
            if (fixture.databases.empty()) {
                std::cerr << "tds-test-server: --generated-table needs a database in the fixture\n";
                close(stopFd);
                return 2;
            }
            for (const GeneratedTableOption& table : args.generatedTables) {
                fixture.databases.front().tables.push_back(
                    ds::GeneratedTable(table.name, table.rows));
            }
        }
        auto server = std::make_shared<const ds::ServerDouble>(std::move(fixture));
        ds::tds::DoubleBackend backend(server, args.backend);
        ds::tds::Server listener(args.port, backend, log);
        std::cout << "listening on 127.0.0.1:" << listener.port() << std::endl;
        listener.serve(stopFd);
        log.info("stopped");
    } catch (const std::exception& e) {
        std::cerr << "tds-test-server: " << e.what() << "\n";
        close(stopFd);
        return 1;
    }
    close(stopFd);
    return 0;
}
