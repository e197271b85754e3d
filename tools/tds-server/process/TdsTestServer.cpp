#include "TdsTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ds::testserver {

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Waits for the child to end, up to `timeout`; returns its status or nullopt.
bool WaitFor(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ds-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::filesystem::path FreeTdsDriverLibrary() {
    for (const char* candidate :
         {DS_FREETDS_DRIVER, "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
          "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so", "/usr/lib/odbc/libtdsodbc.so"}) {
        std::error_code error;
        if (candidate[0] != '\0' && std::filesystem::exists(candidate, error)) {
            return candidate;
        }
    }
    return {};
}

void UseOwnFreeTdsSetup(const std::filesystem::path& folder,
                        const std::filesystem::path& driverLibrary) {
    WriteFile(folder / "odbcinst.ini",
              "[FreeTDS]\nDescription=FreeTDS for the end-to-end tests\nDriver=" +
                  driverLibrary.string() + "\n");
    WriteFile(folder / "odbc.ini", "");
    WriteFile(folder / "freetds.conf", "[global]\n\ttds version = 7.4\n");
    ::setenv("ODBCSYSINI", folder.c_str(), 1);
    ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
    ::setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
    ::setenv("FREETDSCONF", (folder / "freetds.conf").c_str(), 1);
}

TdsTestServer::TdsTestServer(const std::filesystem::path& fixture,
                             const std::filesystem::path& logFile,
                             std::vector<std::string> extraArguments,
                             std::chrono::seconds startTimeout)
    : logFile_(logFile) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> args = {DS_TDS_TEST_SERVER, "--fixture", fixture.string(),
                                     "--verbose"};
    args.insert(args.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
    }

    // Read its standard output until the "listening on 127.0.0.1:PORT" line, within the time.
    std::string seen;
    const std::string marker = "listening on 127.0.0.1:";
    auto listening = [&] {
        std::size_t m = seen.find(marker);
        return m != std::string::npos && seen.find('\n', m) != std::string::npos;
    };
    auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (!listening()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::close(out[0]);
            stop();
            throw std::runtime_error("the test server did not report listening in time: " + log());
        }
        char buffer[256];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            ::close(out[0]);
            stop();
            throw std::runtime_error("the test server ended before listening: " + log());
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    std::size_t at = seen.find(marker) + marker.size();
    port_ = static_cast<std::uint16_t>(std::stoi(seen.substr(at)));
}

TdsTestServer::~TdsTestServer() {
    stop();
}

int TdsTestServer::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    ::kill(pid_, SIGTERM);
    if (!WaitFor(pid_, std::chrono::seconds(10), status)) {
        ::kill(pid_, SIGKILL);
        WaitFor(pid_, std::chrono::seconds(10), status);
        pid_ = -1;
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TdsTestServer::log() const {
    std::ifstream in(logFile_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace ds::testserver
