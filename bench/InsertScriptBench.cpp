// Measures the insert script export on a generated table of the test double (rows per second,
// megabytes per second, peak resident memory) and sets it beside `sqlite3 .dump` of the same
// rows. The two run in turn, sqlite3 then ours, N times; the line "ratio: R (L–H, N pairs)"
// gives the median of the pairs' ratios of our rows per second over sqlite3's, with the lowest
// and the highest, and each side's line its median time. The machine's cores and load open and
// end the output.
//
//   insert_script_bench [--rows N] [--pairs N] [--verify] [--script FILE] [--export-only]
//
// A first export, before the pairs, measures the peak memory and is the one --verify checks
// byte for byte against the generator's lines; --pairs sets the number of pairs (default 5);
// --script writes the insert script to FILE and keeps it (otherwise it goes to a temporary
// folder); --export-only leaves out sqlite3 and the ratio, for profiling the export alone (its
// runs are then the first export and N more).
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
#include "MachineState.h"
#include "PairedRuns.h"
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
    int pairs = 5;
};

constexpr const char* UsageLine =
    "insert_script_bench [--rows N] [--pairs N] [--verify] [--script FILE] [--export-only]";

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--verify") {
            options.verify = true;
        } else if (argument == "--pairs" && i + 1 < argc) {
            options.pairs = static_cast<int>(ParseCount(argv[++i], "--pairs", 1, 1000, UsageLine));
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

void PrintRate(const char* what, const Spread& seconds, std::uint64_t rows, std::uintmax_t bytes) {
    std::printf("%s: %.3f s, %.0f rows/s, %.1f MB/s (%.1f MB)%s\n", what, seconds.median,
                PerSecond(static_cast<double>(rows), seconds.median),
                PerSecond(static_cast<double>(bytes), seconds.median) / 1e6,
                static_cast<double>(bytes) / 1e6, FormatRunRange(seconds).c_str());
}

int Run(const Options& options) {
    const MachineWatch machine;
    std::printf("%s\n", machine.startLine().c_str());
    TemporaryFolder folder("insert_script_bench");
    const std::filesystem::path script = options.script.value_or(folder.path() / "insert.sql");

    DoubleEngine engine(BenchServer(options.rows));
    DataModule dm(engine);
    dm.connection.setConnectionString(
        "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
        "Initial Catalog=Bench;Data Source=localhost");
    // The first export, before SQLite's copy is written in this process, measures the memory.
    const long baselineKb = PeakResidentKilobytes();
    TimedExport({BenchTableName}, dm, script);
    const long peakKb = PeakResidentKilobytes();
    const std::uintmax_t scriptBytes = std::filesystem::file_size(script);
    std::printf("rows: %llu\n", static_cast<unsigned long long>(options.rows));
    if (options.verify) {
        const std::size_t expectedLines = options.rows == 0 ? 0 : options.rows + 3;
        if (const auto difference =
                CompareWithGenerator(script, BenchTableName, dm, expectedLines)) {
            std::cerr << "verify: " << *difference << '\n';
            return 1;
        }
        std::printf("verify: the file equals the generator's lines\n");
    }

    std::vector<double> processor;
    const auto ours = [&] {
        const ExportRun run = TimedExport({BenchTableName}, dm, script);
        processor.push_back(run.processor);
        return run.seconds;
    };
    PairedRuns runs;
    std::vector<double> dumpProcessor;
    DumpRun dump;
    if (options.exportOnly) {
        for (int i = 0; i < options.pairs; ++i) {
            runs.b.push_back(ours());
        }
    } else {
        const std::filesystem::path database = folder.path() / "copy.db";
        WriteSqliteCopy(database, options.rows);
        runs = RunPairs(
            options.pairs,
            [&] {
                dump = TimeSqliteDump(database, folder.path() / "dump.sql");
                dumpProcessor.push_back(dump.processor);
                return dump.seconds;
            },
            ours);
    }
    if (!options.script) {
        std::filesystem::remove(script);
    }

    PrintRate("insert script", SpreadOf(runs.b), options.rows, scriptBytes);
    std::printf("insert script processor time: %.3f s (all threads)\n", SpreadOf(processor).median);
    std::printf("peak RSS: %ld KB (%ld KB before the export)\n", peakKb, baselineKb);
    if (!options.exportOnly) {
        PrintRate("sqlite3 .dump", SpreadOf(runs.a), options.rows, dump.bytes);
        std::printf("sqlite3 .dump processor time: %.3f s\n", SpreadOf(dumpProcessor).median);
        // Same row count on both sides, so the ratio of the rates is that of the times.
        std::printf("ratio: %s\n", FormatRatio(runs.ratios()).c_str());
    }
    std::printf("%s\n", machine.endLines({}).c_str());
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
