// Measures the insert script on the real driver path: the protocol test server serving
// generated tables, read through unixODBC and the FreeTDS driver.
//
//   driver_path_bench [--rows N] [--memory-rows M] [--tables T] [--table-rows R] [--jobs J]
//                     [--pairs P] [--pin] [--verify] [--export-only]
//
// (a) the driver's floor: a bare ODBC read of the N-row table, with SQLGetData per value and
//     with bound row arrays;
// (b) the insert script of the same table, the export command the window runs;
// then the export of an M-row table (default 4 N; 0 leaves it out), whose peak memory must stay
// that of (b); (c) datascript-cli insert-script of T tables of R rows (default 8 of 250,000) with
// --jobs 1 and with --jobs J (default 4), whose scripts must be equal (T 0 leaves it out).
// The two sides of each ratio run in turn, P times (default 5): the floors (after the tool's
// cursor alone) then (b), and --jobs 1 then --jobs J. "driver ratio: R (L–H, P pairs)" is the
// median of the pairs' ratios of the faster floor's time over (b)'s, with the lowest and the
// highest; "jobs speedup: S (L–H, P pairs)" that of --jobs 1's time over --jobs J's. Each run's
// line gives its median wall time, processor time (ours and the server's) and the largest peak
// resident memory; the machine's cores and load open and end the output. --pin puts this
// process (and the programs it starts) and the server on disjoint halves of the cores; --verify
// checks that (b)'s file equals the in-process double's export of the same table;
// --export-only runs (b) alone, P times, for profiling.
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
#include <vector>

#include "BenchSupport.h"
#include "CliRun.h"
#include "ConnectionString.h"
#include "CorePinning.h"
#include "DataModule.h"
#include "DoubleEngine.h"
#include "DriverFloor.h"
#include "FixtureLoader.h"
#include "GeneratedTable.h"
#include "MachineState.h"
#include "OdbcConnectionString.h"
#include "OdbcEngine.h"
#include "PairedRuns.h"
#include "ServerDouble.h"
#include "TdsTestServer.h"

namespace ds::bench {

namespace {

constexpr const char* UsageLine =
    "driver_path_bench [--rows N] [--memory-rows M] [--tables T] [--table-rows R] [--jobs J] "
    "[--pairs P] [--pin] [--verify] [--export-only]";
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
    int pairs = 5;
    bool pin = false;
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
        } else if (argument == "--pairs" && i + 1 < argc) {
            options.pairs = static_cast<int>(ParseCount(argv[++i], "--pairs", 1, 1000, UsageLine));
        } else if (argument == "--pin") {
            options.pin = true;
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

// Runs `work` once and measures it, the peak memory of both sides counted from its start.
Measured Measure(pid_t server, const std::function<void()>& work) {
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
    return run;
}

// The runs of one line: the median of the times and the largest peak memory.
struct RunsOf {
    std::vector<Measured> runs;

    double add(const Measured& run) {
        runs.push_back(run);
        return run.seconds;
    }
    Spread seconds() const { return SpreadOf(each(&Measured::seconds)); }
    long peakKb() const { return largest(&Measured::peakKb); }
    long serverPeakKb() const { return largest(&Measured::serverPeakKb); }

    void print(const char* what, std::uint64_t rows) const {
        const Spread wall = seconds();
        std::printf(
            "%s: %.3f s, %.0f rows/s; processor %.3f s ours, %.3f s server; peak RSS %ld KB "
            "ours, %ld KB server%s\n",
            what, wall.median, PerSecond(static_cast<double>(rows), wall.median),
            SpreadOf(each(&Measured::processor)).median,
            SpreadOf(each(&Measured::serverProcessor)).median, peakKb(), serverPeakKb(),
            FormatRunRange(wall).c_str());
    }

private:
    std::vector<double> each(double Measured::*field) const {
        std::vector<double> values;
        for (const Measured& run : runs) {
            values.push_back(run.*field);
        }
        return values;
    }
    long largest(long Measured::*field) const {
        long value = 0;
        for (const Measured& run : runs) {
            value = std::max(value, run.*field);
        }
        return value;
    }
};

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

// (c): the command-line program on the part tables, one table after another and then several at
// once, in pairs; the scripts compared.
void MeasureJobs(const Options& options, std::uint64_t tables,
                 const testserver::TdsTestServer& server, const std::filesystem::path& folder) {
    const std::uint64_t jobs[] = {1, options.jobs};
    long peakKb[2] = {0, 0};
    const auto run = [&](int which) {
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
        const CliRunResult result =
            RunCli(DS_DATASCRIPT_CLI, arguments,
                   {std::string("DATASCRIPT_PASSWORD=") + std::getenv(PasswordVariable)},
                   folder / "cli.log");
        peakKb[which] = std::max(peakKb[which], result.peakKb);
        return result.seconds;
    };
    const PairedRuns runs = RunPairs(
        options.pairs, [&] { return run(0); }, [&] { return run(1); });
    const std::vector<double>* times[] = {&runs.a, &runs.b};
    for (int which = 0; which < 2; ++which) {
        const Spread wall = SpreadOf(*times[which]);
        std::printf(
            "(c) datascript-cli insert-script --jobs %llu, %llu tables of %llu rows: %.3f s, "
            "%.0f rows/s; peak RSS %ld KB%s\n",
            static_cast<unsigned long long>(jobs[which]), static_cast<unsigned long long>(tables),
            static_cast<unsigned long long>(options.tableRows), wall.median,
            PerSecond(static_cast<double>(tables * options.tableRows), wall.median), peakKb[which],
            FormatRunRange(wall).c_str());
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
    std::printf("jobs speedup: %s\n", FormatRatio(runs.ratios()).c_str());
}

int Run(const Options& options) {
    const MachineWatch machine;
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
    std::printf("%s\n", machine.startLine().c_str());
    if (options.pin) {
        std::printf("%s\n", PinApart(server.pid()).c_str());
    }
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

    std::printf("rows: %llu\n", static_cast<unsigned long long>(options.rows));
    const pid_t serverPid = server.pid();
    RunsOf getData;
    RunsOf arrays;
    RunsOf cursor;
    RunsOf exported;
    // The floors and the cursor alone, one side of the driver ratio: the time of the faster floor.
    const auto floors = [&] {
        cursor.add(Measure(serverPid, [&] {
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
        }));
        const double perValue = getData.add(Measure(serverPid, [&] {
            if (ReadWithGetData(odbcConnection, BigTable) != options.rows) {
                throw std::runtime_error("the bare read gave another row count");
            }
        }));
        const double inArrays = arrays.add(Measure(serverPid, [&] {
            if (ReadWithBoundArrays(odbcConnection, BigTable, FloorArrayRows) != options.rows) {
                throw std::runtime_error("the bare read gave another row count");
            }
        }));
        return std::min(perValue, inArrays);
    };
    const std::filesystem::path script = folder.path() / "insert.sql";
    const auto exportBig = [&] {
        return exported.add(Measure(serverPid, [&] { TimedExport({BigTable}, dm, script); }));
    };
    PairedRuns driverRuns;
    if (options.exportOnly) {
        for (int i = 0; i < options.pairs; ++i) {
            exportBig();
        }
    } else {
        driverRuns = RunPairs(options.pairs, floors, exportBig);
        getData.print("(a) driver floor, SQLGetData per value", options.rows);
        arrays.print("(a) driver floor, bound arrays of 256 rows", options.rows);
        cursor.print("    the tool's ODBC cursor alone, values converted", options.rows);
    }
    exported.print("(b) insert script", options.rows);
    std::printf("(b) script size: %.1f MB\n",
                static_cast<double>(std::filesystem::file_size(script)) / 1e6);
    if (options.verify) {
        Verify(script, options.rows, folder.path());
    }
    std::filesystem::remove(script);

    if (memoryRows > 0 && !options.exportOnly) {
        RunsOf bigger;
        bigger.add(Measure(serverPid, [&] { TimedExport({BiggerTable}, dm, script); }));
        std::filesystem::remove(script);
        bigger.print("(b) insert script, bigger table", memoryRows);
        std::printf(
            "peak RSS %llu rows over %llu rows: %+.1f%% ours, %+.1f%% server\n",
            static_cast<unsigned long long>(memoryRows),
            static_cast<unsigned long long>(options.rows),
            100.0 * (static_cast<double>(bigger.peakKb()) / exported.peakKb() - 1),
            100.0 * (static_cast<double>(bigger.serverPeakKb()) / exported.serverPeakKb() - 1));
    }

    if (jobTables > 0) {
        MeasureJobs(options, jobTables, server, folder.path());
    }
    if (!options.exportOnly) {
        std::printf("driver ratio: %s\n", FormatRatio(driverRuns.ratios()).c_str());
    }
    std::printf("%s\n", machine.endLines({serverPid}).c_str());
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
