// Measures the insert script export on a generated table of the test double (rows per second,
// megabytes per second, peak resident memory) and sets it beside `sqlite3 .dump` of the same
// rows. The last line printed is "ratio: R", our rows per second over sqlite3's.
//
//   insert_script_bench [--rows N] [--repeat K] [--verify] [--script FILE] [--export-only]
//
// --repeat runs each side K times and keeps the best time (the memory is that of the first run);
// --verify also checks that the exported file is byte for byte the generator's lines; --script
// writes the insert script to FILE and keeps it (otherwise it goes to a temporary folder);
// --export-only leaves out sqlite3 and the ratio, for profiling the export alone.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "DataModule.h"
#include "DoubleEngine.h"
#include "GeneratedTable.h"
#include "ScriptCheck.h"
#include "ScriptExport.h"
#include "ServerDouble.h"
#include "SqliteCopy.h"

namespace ds::bench {

namespace {

constexpr const char* BenchTableName = "OrderLines";

struct Options {
    std::uint64_t rows = 1'000'000;
    bool verify = false;
    std::optional<std::filesystem::path> script;
    bool exportOnly = false;
    int repeat = 1;
};

constexpr const char* UsageLine =
    "insert_script_bench [--rows N] [--repeat K] [--verify] [--script FILE] [--export-only]";

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--verify") {
            options.verify = true;
        } else if (argument == "--repeat" && i + 1 < argc) {
            options.repeat =
                static_cast<int>(ParseCount(argv[++i], "--repeat", 1, 1000, UsageLine));
        } else if (argument == "--export-only") {
            options.exportOnly = true;
        } else if (argument == "--script" && i + 1 < argc) {
            options.script = std::filesystem::absolute(argv[++i]);
        } else if (argument == "--rows" && i + 1 < argc) {
            options.rows = ParseCount(argv[++i], "--rows", 0, UINT64_MAX, UsageLine);
        } else {
            Usage("unknown argument '" + std::string(argument) + "'", UsageLine);
        }
    }
    return options;
}

std::shared_ptr<const ServerDouble> BenchServer(std::uint64_t rows) {
    ServerFixture fixture;
    fixture.server = "localhost";
    fixture.integratedSecurity = true;
    FixtureDatabase database;
    database.name = "Bench";
    database.tables.push_back(GeneratedTable(BenchTableName, rows));
    fixture.databases.push_back(std::move(database));
    return std::make_shared<const ServerDouble>(std::move(fixture));
}

void PrintRate(const char* what, double seconds, std::uint64_t rows, std::uintmax_t bytes) {
    std::printf("%s: %.3f s, %.0f rows/s, %.1f MB/s (%.1f MB)\n", what, seconds,
                PerSecond(static_cast<double>(rows), seconds),
                PerSecond(static_cast<double>(bytes), seconds) / 1e6,
                static_cast<double>(bytes) / 1e6);
}

int Run(const Options& options) {
    TemporaryFolder folder("insert_script_bench");
    const std::filesystem::path script = options.script.value_or(folder.path() / "insert.sql");

    DoubleEngine engine(BenchServer(options.rows));
    DataModule dm(engine);
    dm.connection.setConnectionString(
        "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
        "Initial Catalog=Bench;Data Source=localhost");
    const long baselineKb = PeakResidentKilobytes();
    ExportRun best = TimedExport({BenchTableName}, dm, script);
    const long peakKb = PeakResidentKilobytes();
    for (int i = 1; i < options.repeat; ++i) {
        const ExportRun run = TimedExport({BenchTableName}, dm, script);
        if (run.seconds < best.seconds) {
            best = run;
        }
    }
    const double ours = best.seconds;
    const std::uintmax_t scriptBytes = std::filesystem::file_size(script);

    std::printf("rows: %llu\n", static_cast<unsigned long long>(options.rows));
    if (options.repeat > 1) {
        std::printf("best of %d runs each\n", options.repeat);
    }
    PrintRate("insert script", ours, options.rows, scriptBytes);
    std::printf("insert script processor time: %.3f s (all threads)\n", best.processor);
    std::printf("peak RSS: %ld KB (%ld KB before the export)\n", peakKb, baselineKb);

    if (options.verify) {
        const std::size_t expectedLines = options.rows == 0 ? 0 : options.rows + 3;
        if (const auto difference =
                CompareWithGenerator(script, BenchTableName, dm, expectedLines)) {
            std::cerr << "verify: " << *difference << '\n';
            return 1;
        }
        std::printf("verify: the file equals the generator's lines\n");
    }
    if (!options.script) {
        std::filesystem::remove(script);
    }
    if (options.exportOnly) {
        return 0;
    }

    const std::filesystem::path database = folder.path() / "copy.db";
    WriteSqliteCopy(database, options.rows);
    DumpRun dump = TimeSqliteDump(database, folder.path() / "dump.sql");
    for (int i = 1; i < options.repeat; ++i) {
        const DumpRun run = TimeSqliteDump(database, folder.path() / "dump.sql");
        if (run.seconds < dump.seconds) {
            dump = run;
        }
    }
    PrintRate("sqlite3 .dump", dump.seconds, options.rows, dump.bytes);
    std::printf("sqlite3 .dump processor time: %.3f s\n", dump.processor);

    // Same row count on both sides, so the ratio of the rates is that of the times.
    std::printf("ratio: %.2f\n", PerSecond(dump.seconds, ours));
    return 0;
}

}  // namespace

}  // namespace ds::bench

int main(int argc, char** argv) {
    const ds::bench::Options options = ds::bench::ParseOptions(argc, argv);
    try {
        return ds::bench::Run(options);
    } catch (const std::exception& failure) {
        std::cerr << "insert_script_bench: " << failure.what() << '\n';
        return 1;
    }
}
