// Measures the insert script on the real driver path: the protocol test server serving
// generated tables, read through unixODBC and the FreeTDS driver.
//
//   driver_path_bench [--rows N] [--memory-rows M] [--tables T] [--table-rows R] [--jobs J]
//                     [--repeat K] [--verify] [--export-only]
//
// (a) the driver's floor: a bare ODBC read of the N-row table, with SQLGetData per value and
//     with bound row arrays;
// (b) the insert script of the same table, the export command the window runs;
// then the export of an M-row table (default 4 N; 0 leaves it out), whose peak memory must stay
// that of (b); (c) datascript-cli insert-script of T tables of R rows (default 8 of 250,000) with
// --jobs 1 and with --jobs J (default 4), whose scripts must be equal (T 0 leaves it out).
// Prints "driver ratio: R", (b)'s rows per second over the faster floor's, "jobs speedup: S",
// the time of --jobs 1 over that of --jobs J, the
// number of cores, and the wall time, processor time (ours and the server's) and peak resident
// memory of each run. --repeat keeps the best time of K runs; --verify checks that (b)'s file
// equals the in-process double's export of the same table; --export-only runs (b) alone, for
// profiling.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "CliRun.h"
#include "ConnectionString.h"
#include "DataModule.h"
#include "DoubleEngine.h"
#include "DriverFloor.h"
#include "FixtureLoader.h"
#include "GeneratedTable.h"
#include "OdbcConnectionString.h"
#include "OdbcEngine.h"
#include "ServerDouble.h"
#include "TdsTestServer.h"

namespace ds::bench {

namespace {

constexpr const char* UsageLine =
    "driver_path_bench [--rows N] [--memory-rows M] [--tables T] [--table-rows R] [--jobs J] "
    "[--repeat K] [--verify] [--export-only]";
constexpr const char* PasswordVariable = "DS_BENCH_PASSWORD";
constexpr const char* BigTable = "Big";
constexpr const char* BiggerTable = "Bigger";
constexpr std::size_t FloorArrayRows = 256;
// The exit status for a machine without FreeTDS, which the tests count as skipped.
constexpr int MissingDriverStatus = 77;

struct Options {
    std::uint64_t rows = 1'000'000;
    std::optional<std::uint64_t> memoryRows;
    std::uint64_t tables = 8;
    std::uint64_t tableRows = 250'000;
    std::uint64_t jobs = 4;
    int repeat = 1;
    bool verify = false;
    bool exportOnly = false;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--verify") {
            options.verify = true;
        } else if (argument == "--export-only") {
            options.exportOnly = true;
        } else if (argument == "--rows" && i + 1 < argc) {
            options.rows = ParseCount(argv[++i], "--rows", 1, UINT64_MAX, UsageLine);
        } else if (argument == "--memory-rows" && i + 1 < argc) {
            options.memoryRows = ParseCount(argv[++i], "--memory-rows", 0, UINT64_MAX, UsageLine);
        } else if (argument == "--tables" && i + 1 < argc) {
            options.tables = ParseCount(argv[++i], "--tables", 0, 1000, UsageLine);
        } else if (argument == "--table-rows" && i + 1 < argc) {
            options.tableRows = ParseCount(argv[++i], "--table-rows", 0, UINT64_MAX, UsageLine);
        } else if (argument == "--jobs" && i + 1 < argc) {
            options.jobs = ParseCount(argv[++i], "--jobs", 2, 64, UsageLine);
        } else if (argument == "--repeat" && i + 1 < argc) {
            options.repeat =
                static_cast<int>(ParseCount(argv[++i], "--repeat", 1, 1000, UsageLine));
        } else {
            Usage("unknown argument '" + std::string(argument) + "'", UsageLine);
        }
    }
    return options;
}

struct Measured {
    double seconds = 0;
    double processor = 0;        // ours, all threads
    double serverProcessor = 0;  // the server's
    long peakKb = 0;             // ours
    long serverPeakKb = 0;
};

// Runs `work` `repeat` times; the best wall time (with its processor times) and the largest
// peak memory.
Measured Measure(int repeat, pid_t server, const std::function<void()>& work) {
    Measured best;
    for (int i = 0; i < repeat; ++i) {
        ResetPeakResident();
        ResetPeakResident(server);
        const double processorStart = ProcessorSeconds();
        const double serverStart = ProcessorSecondsOf(server);
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        Measured run;
        run.seconds = std::chrono::duration<double>(end - start).count();
        run.processor = ProcessorSeconds() - processorStart;
        run.serverProcessor = ProcessorSecondsOf(server) - serverStart;
        run.peakKb = PeakResidentKilobytes();
        run.serverPeakKb = PeakResidentKilobytes(server);
        if (i == 0 || run.seconds < best.seconds) {
            const long peak = std::max(best.peakKb, run.peakKb);
            const long serverPeak = std::max(best.serverPeakKb, run.serverPeakKb);
            best = run;
            best.peakKb = peak;
            best.serverPeakKb = serverPeak;
        }
    }
    return best;
}

void Print(const char* what, std::uint64_t rows, const Measured& m) {
    std::printf(
        "%s: %.3f s, %.0f rows/s; processor %.3f s ours, %.3f s server; peak RSS %ld KB ours, "
        "%ld KB server\n",
        what, m.seconds, PerSecond(static_cast<double>(rows), m.seconds), m.processor,
        m.serverProcessor, m.peakKb, m.serverPeakKb);
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("Cannot write " + file.string());
    }
}

// The same export on the in-process double, compared byte for byte.
void Verify(const std::filesystem::path& script, std::uint64_t rows,
            const std::filesystem::path& folder) {
    ServerFixture fixture;
    fixture.integratedSecurity = true;
    FixtureDatabase database;
    database.name = "Bench";
    database.tables.push_back(GeneratedTable(BigTable, rows));
    fixture.databases.push_back(std::move(database));
    DoubleEngine engine(std::make_shared<const ServerDouble>(std::move(fixture)));
    DataModule dm(engine);
    dm.connection.setConnectionString(
        "Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=Bench;Data "
        "Source=localhost");
    const std::filesystem::path local = folder / "local.sql";
    TimedExport({BigTable}, dm, local);
    std::ifstream a(script, std::ios::binary);
    std::ifstream b(local, std::ios::binary);
    if (!std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>())) {
        throw std::runtime_error("verify: the script through FreeTDS differs from the double's");
    }
    std::printf("verify: the script through FreeTDS equals the in-process double's\n");
}

std::string PartTable(std::uint64_t number) {
    return "Part" + std::to_string(number);
}

bool SameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// (c): the command-line program on the part tables, one table after another and several at
// once; best of the repeats each, and the scripts compared.
void MeasureJobs(const Options& options, std::uint64_t tables,
                 const testserver::TdsTestServer& server, const std::filesystem::path& folder) {
    const std::uint64_t jobs[] = {1, options.jobs};
    CliRunResult runs[2];
    for (int which = 0; which < 2; ++which) {
        std::vector<std::string> arguments = {
            "-S",           server.dataSource(),
            "-U",           "bench",
            "-d",           "Bench",
            "-q",           "insert-script",
            "--jobs",       std::to_string(jobs[which]),
            "-o",           (folder / ("jobs" + std::to_string(which) + ".sql")).string(),
            "--as-ordered", "--"};
        for (std::uint64_t t = 1; t <= tables; ++t) {
            arguments.push_back(PartTable(t));
        }
        for (int i = 0; i < options.repeat; ++i) {
            const CliRunResult run =
                RunCli(DS_DATASCRIPT_CLI, arguments,
                       {std::string("DATASCRIPT_PASSWORD=") + std::getenv(PasswordVariable)},
                       folder / "cli.log");
            if (i == 0 || run.seconds < runs[which].seconds) {
                runs[which].seconds = run.seconds;
            }
            runs[which].peakKb = std::max(runs[which].peakKb, run.peakKb);
        }
        std::printf(
            "(c) datascript-cli insert-script --jobs %llu, %llu tables of %llu rows: %.3f s, "
            "%.0f rows/s; peak RSS %ld KB\n",
            static_cast<unsigned long long>(jobs[which]), static_cast<unsigned long long>(tables),
            static_cast<unsigned long long>(options.tableRows), runs[which].seconds,
            PerSecond(static_cast<double>(tables * options.tableRows), runs[which].seconds),
            runs[which].peakKb);
    }
    if (!SameFiles(folder / "jobs0.sql", folder / "jobs1.sql")) {
        throw std::runtime_error("the script of --jobs " + std::to_string(options.jobs) +
                                 " differs from that of --jobs 1");
    }
    std::printf("(c) the scripts of --jobs 1 and --jobs %llu are equal (%.1f MB)\n",
                static_cast<unsigned long long>(options.jobs),
                static_cast<double>(std::filesystem::file_size(folder / "jobs0.sql")) / 1e6);
    std::filesystem::remove(folder / "jobs0.sql");
    std::filesystem::remove(folder / "jobs1.sql");
    std::printf("jobs speedup: %.2f\n", runs[0].seconds / runs[1].seconds);
}

int Run(const Options& options) {
    const std::filesystem::path driver = testserver::FreeTdsDriverLibrary();
    if (driver.empty()) {
        std::cerr << "driver_path_bench: the FreeTDS ODBC driver (Debian tdsodbc) is missing\n";
        return MissingDriverStatus;
    }
    TemporaryFolder folder("driver_path_bench");
    testserver::UseOwnFreeTdsSetup(folder.path(), driver);
    const std::string password = RandomPassword();
    ::setenv(PasswordVariable, password.c_str(), 1);
    WriteText(folder.path() / "fixture.json",
              R"({"logins": [{"name": "bench", "defaultDatabase": "Bench"}],)"
              R"( "databases": [{"name": "Bench", "tables": []}]})");

    const std::uint64_t memoryRows = options.memoryRows.value_or(options.rows * 4);
    std::vector<std::string> serverArguments = {
        "--password-env", PasswordVariable, "--generated-table",
        std::string(BigTable) + ":" + std::to_string(options.rows)};
    if (memoryRows > 0) {
        serverArguments.push_back("--generated-table");
        serverArguments.push_back(std::string(BiggerTable) + ":" + std::to_string(memoryRows));
    }
    const std::uint64_t jobTables = options.exportOnly ? 0 : options.tables;
    for (std::uint64_t t = 1; t <= jobTables; ++t) {
        serverArguments.push_back("--generated-table");
        serverArguments.push_back(PartTable(t) + ":" + std::to_string(options.tableRows));
    }
    testserver::TdsTestServer server(folder.path() / "fixture.json", folder.path() / "server.log",
                                     serverArguments);
    const std::string toolConnection =
        "Provider=SQLOLEDB.1;Password=" + password +
        ";User ID=bench;Initial Catalog=Bench;Data Source=" + server.dataSource();

    OdbcEngine engine;
    const std::string odbcConnection =
        TranslateConnectionString(ConnectionString::parse(toolConnection),
                                  engine.installedDrivers())
            .connectionString;
    DataModule dm(engine);
    dm.connection.setConnectionString(toolConnection);

    std::printf("cores: %d\n", UsableCores());
    std::printf("rows: %llu\n", static_cast<unsigned long long>(options.rows));
    Measured getData;
    Measured arrays;
    if (!options.exportOnly) {
        getData = Measure(options.repeat, server.pid(), [&] {
            if (ReadWithGetData(odbcConnection, BigTable) != options.rows) {
                throw std::runtime_error("the bare read gave another row count");
            }
        });
        Print("(a) driver floor, SQLGetData per value", options.rows, getData);
        arrays = Measure(options.repeat, server.pid(), [&] {
            if (ReadWithBoundArrays(odbcConnection, BigTable, FloorArrayRows) != options.rows) {
                throw std::runtime_error("the bare read gave another row count");
            }
        });
        Print("(a) driver floor, bound arrays of 256 rows", options.rows, arrays);
        const Measured cursor = Measure(options.repeat, server.pid(), [&] {
            const std::shared_ptr<SqlSession> session =
                engine.connect(ConnectionString::parse(toolConnection));
            const std::unique_ptr<SqlCursor> rows =
                session->execute(std::string("select * from [") + BigTable + "]\r\n", {});
            std::vector<SqlValue> row;
            std::uint64_t count = 0;
            while (rows->fetch(row)) {
                ++count;
            }
            if (count != options.rows) {
                throw std::runtime_error("the tool's cursor gave another row count");
            }
        });
        Print("    the tool's ODBC cursor alone, values converted", options.rows, cursor);
    }

    const std::filesystem::path script = folder.path() / "insert.sql";
    const Measured exported =
        Measure(options.repeat, server.pid(), [&] { TimedExport({BigTable}, dm, script); });
    Print("(b) insert script", options.rows, exported);
    std::printf("(b) script size: %.1f MB\n",
                static_cast<double>(std::filesystem::file_size(script)) / 1e6);
    if (options.verify) {
        Verify(script, options.rows, folder.path());
    }
    std::filesystem::remove(script);

    if (memoryRows > 0 && !options.exportOnly) {
        const Measured bigger =
            Measure(1, server.pid(), [&] { TimedExport({BiggerTable}, dm, script); });
        std::filesystem::remove(script);
        Print("(b) insert script, bigger table", memoryRows, bigger);
        std::printf("peak RSS %llu rows over %llu rows: %+.1f%% ours, %+.1f%% server\n",
                    static_cast<unsigned long long>(memoryRows),
                    static_cast<unsigned long long>(options.rows),
                    100.0 * (static_cast<double>(bigger.peakKb) / exported.peakKb - 1),
                    100.0 * (static_cast<double>(bigger.serverPeakKb) / exported.serverPeakKb - 1));
    }

    if (jobTables > 0) {
        MeasureJobs(options, jobTables, server, folder.path());
    }
    if (!options.exportOnly) {
        const double floorSeconds = std::min(getData.seconds, arrays.seconds);
        std::printf("driver ratio: %.2f\n", floorSeconds / exported.seconds);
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
        std::cerr << "driver_path_bench: " << failure.what() << '\n';
        return 1;
    }
}
