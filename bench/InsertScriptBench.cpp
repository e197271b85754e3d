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
#include <sys/resource.h>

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

#include "DoubleEngine.h"
#include "GeneratedTable.h"
#include "ScriptCheck.h"
#include "ScriptExport.h"
#include "ServerDouble.h"
#include "SqliteCopy.h"
#include "Unit2.h"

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

[[noreturn]] void Usage(const std::string& problem) {
    std::cerr << problem
              << "\nusage: insert_script_bench [--rows N] [--repeat K] [--verify] [--script FILE] "
                 "[--export-only]\n";
    std::exit(2);
}

// A whole number from minimum to maximum, else the usage message.
std::uint64_t ParseCount(const std::string& text, const char* option, std::uint64_t minimum,
                         std::uint64_t maximum) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < minimum || value > maximum) {
        Usage(std::string(option) + " needs a whole number from " + std::to_string(minimum) +
              " to " + std::to_string(maximum) + ", not '" + text + "'");
    }
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--verify") {
            options.verify = true;
        } else if (argument == "--repeat" && i + 1 < argc) {
            options.repeat = static_cast<int>(ParseCount(argv[++i], "--repeat", 1, 1000));
        } else if (argument == "--export-only") {
            options.exportOnly = true;
        } else if (argument == "--script" && i + 1 < argc) {
            options.script = std::filesystem::absolute(argv[++i]);
        } else if (argument == "--rows" && i + 1 < argc) {
            options.rows = ParseCount(argv[++i], "--rows", 0, UINT64_MAX);
        } else {
            Usage("unknown argument '" + std::string(argument) + "'");
        }
    }
    return options;
}

// A folder of its own under the system's temporary directory, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "insert_script_bench.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("Cannot create a temporary folder");
        }
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class FixedFileChooser final : public ScriptFileChooser {
public:
    explicit FixedFileChooser(std::filesystem::path file) : file_(std::move(file)) {}
    std::optional<std::filesystem::path> chooseFile(const std::filesystem::path&) override {
        return file_;
    }

private:
    std::filesystem::path file_;
};

long PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time of the whole process so far, user and system, all threads.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct ExportRun {
    double seconds = 0;    // wall time
    double processor = 0;  // processor time of all threads
};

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

double PerSecond(double amount, double seconds) {
    return seconds > 0 ? amount / seconds : 0;
}

void PrintRate(const char* what, double seconds, std::uint64_t rows, std::uintmax_t bytes) {
    std::printf("%s: %.3f s, %.0f rows/s, %.1f MB/s (%.1f MB)\n", what, seconds,
                PerSecond(static_cast<double>(rows), seconds),
                PerSecond(static_cast<double>(bytes), seconds) / 1e6,
                static_cast<double>(bytes) / 1e6);
}

// Keeps the text of every box the export shows; the benchmark checks that only success was shown.
class CollectingMessageSink final : public MessageSink {
public:
    std::vector<std::string> texts;

protected:
    void showErrorBox(const std::string& text, const std::string&) override { add(text); }
    void showPlainBox(const std::string& text, const std::string&) override { add(text); }
    void showInformationBox(const std::string& text, const std::string&) override { add(text); }
    void showErrorReport(const std::string& text, const std::string&) override { add(text); }

private:
    void add(const std::string& text) { texts.push_back(text); }
};

// Runs the export command as the button does and times it. Throws when the command reports
// anything but success. A script left by an earlier run is removed first, so that no run pays
// for freeing the old file's blocks.
ExportRun TimedExport(TDM& dm, const std::filesystem::path& script) {
    std::filesystem::remove(script);
    FixedFileChooser chooser(script);
    NullProgressSink progress;
    CollectingMessageSink messages;
    const double processorStart = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    ExportInsertScript({BenchTableName}, dm, chooser, progress, messages, script.parent_path());
    const auto end = std::chrono::steady_clock::now();
    const double processor = ProcessorSeconds() - processorStart;
    const std::vector<std::string>& shown = messages.texts;
    if (shown !=
        std::vector<std::string>{"数据已成功导出到脚本文件" + script.filename().string()}) {
        std::string text = "the export did not succeed:";
        for (const std::string& message : shown) {
            text += " \"" + message + '"';
        }
        throw std::runtime_error(text);
    }
    return ExportRun{std::chrono::duration<double>(end - start).count(), processor};
}

int Run(const Options& options) {
    TemporaryFolder folder;
    const std::filesystem::path script = options.script.value_or(folder.path() / "insert.sql");

    DoubleEngine engine(BenchServer(options.rows));
    TDM dm(engine);
    dm.ADOConnection1.setConnectionString(
        "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
        "Initial Catalog=Bench;Data Source=localhost");
    const long baselineKb = PeakResidentKilobytes();
    ExportRun best = TimedExport(dm, script);
    const long peakKb = PeakResidentKilobytes();
    for (int i = 1; i < options.repeat; ++i) {
        const ExportRun run = TimedExport(dm, script);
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
