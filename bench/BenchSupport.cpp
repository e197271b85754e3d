#include "BenchSupport.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ds::bench {

namespace {

class FixedFileChooser final : public ScriptFileChooser {
public:
    explicit FixedFileChooser(std::filesystem::path file) : file_(std::move(file)) {}
    std::optional<std::filesystem::path> chooseFile(const std::filesystem::path&) override {
        return file_;
    }

private:
    std::filesystem::path file_;
};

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

std::string ProcFile(pid_t pid, const char* name) {
    return pid == 0 ? std::string("/proc/self/") + name
                    : "/proc/" + std::to_string(pid) + "/" + name;
}

}  // namespace

void Usage(const std::string& problem, const char* usage) {
    std::cerr << problem << "\nusage: " << usage << "\n";
    std::exit(2);
}

std::uint64_t ParseCount(const std::string& text, const char* option, std::uint64_t minimum,
                         std::uint64_t maximum, const char* usage) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < minimum || value > maximum) {
        Usage(std::string(option) + " needs a whole number from " + std::to_string(minimum) +
                  " to " + std::to_string(maximum) + ", not '" + text + "'",
              usage);
    }
    return value;
}

TemporaryFolder::TemporaryFolder(const char* prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("Cannot create a temporary folder");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ExportRun TimedExport(const std::vector<std::string>& tables, DataModule& dm,
                      const std::filesystem::path& script) {
    std::filesystem::remove(script);
    FixedFileChooser chooser(script);
    NullProgressSink progress;
    CollectingMessageSink messages;
    const double processorStart = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    ExportInsertScript(tables, dm, chooser, progress, messages, script.parent_path());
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

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ProcessorSecondsOf(pid_t pid) {
    std::ifstream in(ProcFile(pid, "stat"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long PeakResidentKilobytes(pid_t pid) {
    std::ifstream in(ProcFile(pid, "status"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    if (pid != 0) {
        return 0;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool ResetPeakResident(pid_t pid) {
    std::ofstream out(ProcFile(pid, "clear_refs"));
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

double PerSecond(double amount, double seconds) {
    return seconds > 0 ? amount / seconds : 0;
}

std::string RandomPassword() {
    std::random_device device;
    std::string password;
    for (int i = 0; i < 24; ++i) {
        password.push_back("0123456789abcdef"[device() % 16]);
    }
    return password;
}

}  // namespace ds::bench
