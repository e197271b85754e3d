// Measures what whole databases cost in round trips, on the real driver path: datascript-cli
// through unixODBC and the FreeTDS driver, from the protocol test server.
//
//   catalog_bench [--tables N] [--rows R] [--order-tables T] [--order-keys K] [--pairs P]
//                 [--cli PATH] [--check]
//
// (a) `insert-script --all` on a database of N small tables (default 2,000) of R rows (default
//     10, the nine columns of the generated table), beside a bare read of the same tables: one
//     select per table over one ODBC connection, every value fetched and thrown away;
// (b) `insert-order --all` on a database of T tables (default 500) with K foreign keys (default
//     800, each table's parents before it, some tables referencing themselves).
// The statements of each run are counted by the server. The two sides of (a) run in turn, P times
// (--pairs, default 5), and "script ratio: R (L–H, P pairs)" is the median of the pairs' ratios
// of the script's time over the bare read's, with the lowest and the highest; (b) runs after each
// pair, and "order seconds: S" is its median. Ends with "script statements: N (T tables)",
// "script ratio", "order statements: N" and "order seconds", then the machine's load. --cli
// measures another build of datascript-cli; --check fails the run when the script takes more than
// tables + 3 statements or the order list more than 3.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CliRun.h"
#include "ConnectionString.h"
#include "DriverFloor.h"
#include "MachineState.h"
#include "OdbcConnectionString.h"
#include "OdbcEngine.h"
#include "PairedRuns.h"
#include "TdsTestServer.h"

namespace ds::bench {

namespace {

constexpr const char* UsageLine =
    "catalog_bench [--tables N] [--rows R] [--order-tables T] [--order-keys K] [--pairs P] "
    "[--cli PATH] [--check]";
constexpr const char* PasswordVariable = "DS_BENCH_PASSWORD";
constexpr const char* ScriptDatabase = "Many";
constexpr const char* OrderDatabase = "Keys";
// The exit status for a machine without FreeTDS, which the tests count as skipped.
constexpr int MissingDriverStatus = 77;

struct Options {
    std::uint64_t tables = 2000;
    std::uint64_t rows = 10;
    std::uint64_t orderTables = 500;
    std::uint64_t orderKeys = 800;
    int pairs = 5;
    std::filesystem::path cli = DS_DATASCRIPT_CLI;
    bool check = false;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--check") {
            options.check = true;
        } else if (argument == "--tables" && i + 1 < argc) {
            options.tables = ParseCount(argv[++i], "--tables", 1, 100000, UsageLine);
        } else if (argument == "--rows" && i + 1 < argc) {
            options.rows = ParseCount(argv[++i], "--rows", 0, 1000000, UsageLine);
        } else if (argument == "--order-tables" && i + 1 < argc) {
            options.orderTables = ParseCount(argv[++i], "--order-tables", 2, 100000, UsageLine);
        } else if (argument == "--order-keys" && i + 1 < argc) {
            options.orderKeys = ParseCount(argv[++i], "--order-keys", 0, 1000000, UsageLine);
        } else if (argument == "--pairs" && i + 1 < argc) {
            options.pairs = static_cast<int>(ParseCount(argv[++i], "--pairs", 1, 1000, UsageLine));
        } else if (argument == "--cli" && i + 1 < argc) {
            options.cli = argv[++i];
        } else {
            Usage("unknown argument '" + std::string(argument) + "'", UsageLine);
        }
    }
    return options;
}

std::string Numbered(const char* prefix, std::uint64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%05llu", prefix, static_cast<unsigned long long>(number));
    return text;
}

// The order database: table k (from 1) has the key column Id and one column per foreign key;
// each key references a table declared before it (a fixed pseudo-random choice), every
// fiftieth its own table.
nlohmann::json OrderTables(std::uint64_t count, std::uint64_t keys) {
    std::vector<nlohmann::json> tables;
    for (std::uint64_t t = 1; t <= count; ++t) {
        tables.push_back({{"name", Numbered("T", t)},
                          {"columns", nlohmann::json::array({{{"name", "Id"}, {"type", "int"}}})},
                          {"foreignKeys", nlohmann::json::array()}});
    }
    std::mt19937 random(28);
    for (std::uint64_t k = 0; k < keys; ++k) {
        const std::uint64_t from =
            std::uniform_int_distribution<std::uint64_t>(1, count - 1)(random);
        const std::uint64_t to =
            k % 50 == 49 ? from : std::uniform_int_distribution<std::uint64_t>(0, from - 1)(random);
        nlohmann::json& table = tables[from];
        const std::string column = Numbered("R", k);
        table["columns"].push_back({{"name", column}, {"type", "int"}});
        table["foreignKeys"].push_back({{"name", Numbered("FK", k)},
                                        {"columns", {column}},
                                        {"references", tables[to]["name"]},
                                        {"referencedColumns", {"Id"}}});
    }
    return tables;
}

void WriteFixture(const std::filesystem::path& file, const Options& options) {
    const nlohmann::json fixture = {
        {"logins", {{{"name", "bench"}, {"defaultDatabase", ScriptDatabase}}}},
        {"databases",
         {{{"name", ScriptDatabase}, {"tables", nlohmann::json::array()}},
          {{"name", OrderDatabase},
           {"tables", OrderTables(options.orderTables, options.orderKeys)}}}}};
    std::ofstream out(file, std::ios::binary);
    out << fixture.dump();
    if (!out) {
        throw std::runtime_error("Cannot write " + file.string());
    }
}

// The number of the last statement the server's trace names ("statement N: ...").
std::uint64_t LastStatement(const testserver::TdsTestServer& server) {
    const std::string log = server.log();
    const std::string marker = ": statement ";
    const std::size_t at = log.rfind(marker);
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtoull(log.c_str() + at + marker.size(), nullptr, 10);
}

struct SideResult {
    double seconds = 0;
    std::uint64_t statements = 0;
};

// What the benchmark runs against: the server, how to reach it, the tables of (a).
struct Bench {
    const Options& options;
    const testserver::TdsTestServer& server;
    std::filesystem::path folder;
    std::string odbcConnection;
    std::vector<std::string> tables;

    // One run of a side, its statements counted by the server.
    SideResult counted(const std::function<double()>& run) const {
        const std::uint64_t before = LastStatement(server);
        const double seconds = run();
        return {seconds, LastStatement(server) - before};
    }

    double cli(const char* database, const std::vector<std::string>& command) const {
        std::vector<std::string> arguments = {
            "-S", server.dataSource(), "-U", "bench", "-d", database, "-q"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return RunCli(options.cli, arguments,
                      {std::string("DATASCRIPT_PASSWORD=") + std::getenv(PasswordVariable)},
                      folder / "cli.log")
            .seconds;
    }
};

// (a), ours: the insert script of every table.
SideResult ScriptSide(const Bench& bench) {
    return bench.counted([&] {
        return bench.cli(ScriptDatabase,
                         {"insert-script", "--all", "-o", (bench.folder / "all.sql").string()});
    });
}

// (a), the pair: one select per table over one connection.
SideResult BareSide(const Bench& bench) {
    return bench.counted([&] {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t rows = ReadTablesWithGetData(bench.odbcConnection, bench.tables);
        if (rows != bench.tables.size() * bench.options.rows) {
            throw std::runtime_error("the bare read gave another row count");
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
}

// (b): the insert-order list of every table.
SideResult OrderSide(const Bench& bench) {
    return bench.counted([&] {
        return bench.cli(OrderDatabase,
                         {"insert-order", "--all", "-o", (bench.folder / "order.txt").string()});
    });
}

int Run(const Options& options) {
    const std::filesystem::path driver = testserver::FreeTdsDriverLibrary();
    if (driver.empty()) {
        std::cerr << "catalog_bench: the FreeTDS ODBC driver (Debian tdsodbc) is missing\n";
        return MissingDriverStatus;
    }
    TemporaryFolder folder("catalog_bench");
    testserver::UseOwnFreeTdsSetup(folder.path(), driver);
    const std::string password = RandomPassword();
    ::setenv(PasswordVariable, password.c_str(), 1);
    WriteFixture(folder.path() / "fixture.json", options);

    std::vector<std::string> serverArguments = {"--password-env", PasswordVariable, "--verbose"};
    std::vector<std::string> tables;
    for (std::uint64_t t = 1; t <= options.tables; ++t) {
        tables.push_back(Numbered("Small", t));
        serverArguments.push_back("--generated-table");
        serverArguments.push_back(tables.back() + ":" + std::to_string(options.rows));
    }
    testserver::TdsTestServer server(folder.path() / "fixture.json", folder.path() / "server.log",
                                     serverArguments);
    const std::string toolConnection = "Provider=SQLOLEDB.1;Password=" + password +
                                       ";User ID=bench;Initial Catalog=" + ScriptDatabase +
                                       ";Data Source=" + server.dataSource();
    OdbcEngine engine;
    const Bench bench{options, server, folder.path(),
                      TranslateConnectionString(ConnectionString::parse(toolConnection),
                                                engine.installedDrivers())
                          .connectionString,
                      tables};

    const MachineWatch machine;
    std::printf("%s\n", machine.startLine().c_str());
    std::printf("program: %s\n", options.cli.c_str());
    // The two sides of (a) in turn, so that a change of the machine's load meets both; (b) after
    // each pair. Every run of a side sends the same statements; the last run's are reported.
    SideResult bare;
    SideResult script;
    SideResult order;
    std::vector<double> orderSeconds;
    const PairedRuns runs = RunPairs(
        options.pairs,
        [&] {
            script = ScriptSide(bench);
            return script.seconds;
        },
        [&] {
            bare = BareSide(bench);
            order = OrderSide(bench);
            orderSeconds.push_back(order.seconds);
            return bare.seconds;
        });
    const Spread bareSeconds = SpreadOf(runs.b);
    const Spread scriptSeconds = SpreadOf(runs.a);
    const Spread orderSpread = SpreadOf(orderSeconds);
    std::printf(
        "(a) bare read, one select per table over one connection, %llu tables of %llu rows: "
        "%.3f s, %llu statements%s\n",
        static_cast<unsigned long long>(options.tables),
        static_cast<unsigned long long>(options.rows), bareSeconds.median,
        static_cast<unsigned long long>(bare.statements), FormatRunRange(bareSeconds).c_str());
    std::printf("(a) datascript-cli insert-script --all: %.3f s, %.1f MB%s\n", scriptSeconds.median,
                static_cast<double>(std::filesystem::file_size(folder.path() / "all.sql")) / 1e6,
                FormatRunRange(scriptSeconds).c_str());
    std::printf("(b) datascript-cli insert-order --all, %llu tables, %llu foreign keys: %.3f s%s\n",
                static_cast<unsigned long long>(options.orderTables),
                static_cast<unsigned long long>(options.orderKeys), orderSpread.median,
                FormatRunRange(orderSpread).c_str());
    std::printf("script statements: %llu (%llu tables)\n",
                static_cast<unsigned long long>(script.statements),
                static_cast<unsigned long long>(options.tables));
    std::printf("script ratio: %s\n", FormatRatio(runs.ratios()).c_str());
    std::printf("order statements: %llu\n", static_cast<unsigned long long>(order.statements));
    std::printf("order seconds: %.3f\n", orderSpread.median);
    std::printf("%s\n", machine.endLines({server.pid()}).c_str());
    if (options.check && (script.statements > options.tables + 3 || order.statements > 3)) {
        std::cerr << "catalog_bench: more statements than tables + 3, or than 3 for the order\n";
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace ds::bench

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const ds::bench::Options options = ds::bench::ParseOptions(argc, argv);
    try {
        return ds::bench::Run(options);
    } catch (const std::exception& failure) {
        std::cerr << "catalog_bench: " << failure.what() << '\n';
        return 1;
    }
}
