// The progress on a real terminal: datascript-cli run in a tmux pane against the protocol test
// server, the pane read while the big table is written (the bar counts its rows against the
// catalogue's count and shows the time left) and at the end (the totals line in the bar's
// place). The order-list commands show their progress so too. Skipped where tmux is missing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "E2eSupport.h"

namespace ds::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Runs a shell command; its standard output.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A tmux server of the test's own (its socket in the test's folder), one pane of 100 columns.
class Terminal {
public:
    explicit Terminal(const std::filesystem::path& folder)
        : tmux_("tmux -S " + Quoted((folder / "tmux.socket").string()) + " ") {}
    ~Terminal() { (void)Output(tmux_ + "kill-server 2>/dev/null"); }

    void start(const std::string& command) {
        (void)Output(tmux_ + "new-session -d -x 100 -y 12 " + Quoted(command));
    }
    std::string pane() { return Output(tmux_ + "capture-pane -p"); }
    // Reads the pane until `ready` holds for it (or a minute passed); the pane it saw last.
    template <typename Ready>
    std::string waitFor(Ready ready) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        std::string seen = pane();
        while (!ready(seen) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = pane();
        }
        return seen;
    }

private:
    std::string tmux_;
};

bool HasTmux() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

class CliTerminal : public ServedFixtureTest {
protected:
    void SetUp() override {
        if (!HasTmux()) {
            GTEST_SKIP() << "tmux is not installed";
        }
        serve(R"({"logins": [{"name": "sa", "password": "pw"}],
                  "databases": [{"name": "Big", "tables": [
                    {"name": "Small", "columns": [{"name": "Id", "type": "int"}], "rows": [[1]]}]}]})",
              {"--generated-table", "Rows:300000"});
    }

    // The shell command of one run, its exit code printed after it.
    std::string command(const std::string& arguments) const {
        return "cd " + Quoted(folder().string()) + " && DATASCRIPT_PASSWORD=pw LANG=C.UTF-8 " +
               Quoted(DS_DATASCRIPT_CLI) + " -S " + server_->dataSource() + " -U sa -d Big " +
               arguments + "; echo EXIT=$?; sleep 120";
    }
};

TEST_F(CliTerminal, TheBarCountsRowsWithTheTimeLeftAndEndsWithTheTotals) {
    if (IsSkipped()) {
        return;
    }
    Terminal terminal(folder());
    terminal.start(command("insert-script Small Rows -o out.sql"));
    // A moment when a tenth or more of the rows is written.
    const std::string running = terminal.waitFor([](const std::string& pane) {
        const std::size_t percent = pane.find("% 2/2 Rows");
        return percent != std::string::npos && percent >= 2 && pane[percent - 2] != ' ' &&
               pane.find("ETA") != std::string::npos;
    });
    std::cout << "while running:\n" << running;
    EXPECT_NE(running.find("/300001 rows"), std::string::npos) << running;
    EXPECT_NE(running.find(" rows/s  ETA "), std::string::npos) << running;
    const std::string done = terminal.waitFor(
        [](const std::string& pane) { return pane.find("EXIT=") != std::string::npos; });
    std::cout << "at the end:\n" << done;
    EXPECT_NE(done.find("EXIT=0"), std::string::npos) << done;
    // The totals line took the bar's place: nothing of the bar is left.
    EXPECT_NE(done.find("2 tables, 300001 rows, "), std::string::npos) << done;
    EXPECT_EQ(done.find("ETA"), std::string::npos) << done;
}

TEST_F(CliTerminal, TheOrderListsShowTheirProgressToo) {
    if (IsSkipped()) {
        return;
    }
    Terminal terminal(folder());
    terminal.start(command("insert-order --all -o order.txt"));
    const std::string done = terminal.waitFor(
        [](const std::string& pane) { return pane.find("EXIT=") != std::string::npos; });
    EXPECT_NE(done.find("EXIT=0"), std::string::npos) << done;
    EXPECT_NE(done.find("2 tables, "), std::string::npos) << done;
}

}  // namespace
}  // namespace ds::e2e
