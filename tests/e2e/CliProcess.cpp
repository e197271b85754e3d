/*
 * Starts the command-line program with posix_spawn, waits for it up to a deadline, and gives back
 * its exit code and what it wrote. The constructor builds the argument and environment arrays, the
 * stream redirections and the signal setup, then spawns. wait() reaps the child and sets pid_ to
 * -1, which tells the destructor that nothing is left to kill. Captured output goes to files, not
 * pipes, so a child that writes much never blocks on a test that is not reading. RunCliProgram
 * chains these steps for runs that need no signal in between.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "E2eSupport.h"

extern char** environ;

namespace ds::e2e {

namespace {

// "LANG=C" gives "LANG"; an entry without '=' is returned whole, since find() then gives npos. The
// view points into the entry, which must outlive it.
std::string_view EntryName(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

// What the program reads from the environment besides the password: sqlcmd's defaults and the
// language of its messages. The tests give them where they test them.
constexpr std::string_view OwnVariables[] = {"DATASCRIPT_PASSWORD",
                                             "SQLCMDSERVER",
                                             "SQLCMDDBNAME",
                                             "SQLCMDUSER",
                                             "SQLCMDPASSWORD",
                                             "LANGUAGE",
                                             "LC_ALL",
                                             "LC_MESSAGES",
                                             "LANG"};

// This process's environment without the program's own variables, with LANG=C.UTF-8 and
// `extra` NAME=VALUE entries in place of the inherited ones of the same names.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    const auto given = [&extra](std::string_view name) {
        return std::any_of(extra.begin(), extra.end(),
                           [name](const std::string& x) { return EntryName(x) == name; });
    };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string_view name = EntryName(entry);
        const bool own = std::find(std::begin(OwnVariables), std::end(OwnVariables), name) !=
                         std::end(OwnVariables);
        // An inherited variable of the program's own is dropped even when `extra` does not name
        // it, so a developer's SQLCMDUSER cannot change a test's result.
        if (!given(name) && !own) {
            entries.push_back(entry);
        }
    }
    // LANG is among OwnVariables, so the inherited one is already gone and this adds no duplicate.
    if (!given("LANG")) {
        entries.push_back("LANG=C.UTF-8");
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// The pointers lead into the strings' own buffers: `texts` must outlive them and stay unchanged.
// The null pointer at the end is how posix_spawn finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

CliProcess::CliProcess(const std::filesystem::path& folder,
                       const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, const CliStreams& streams) {
    // Counts over all objects, so several runs in one folder keep separate files: cli1.out,
    // cli2.out.
    static int runs = 0;
    const std::string stem = "cli" + std::to_string(++runs);
    outFile_ = folder / (stem + ".out");
    errFile_ = folder / (stem + ".err");

    std::vector<std::string> argv{DS_DATASCRIPT_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = ChildEnvironment(environment);
    // Taken only once both vectors are complete, as a later insertion could move the strings.
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.input.c_str(), O_RDONLY, 0);
    // dup2 clears close-on-exec on the copy, so a descriptor opened with O_CLOEXEC reaches the
    // child as this stream only.
    if (streams.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.output, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (streams.error >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.error, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: no terminal to ask a password on, and signals only from the test.
    // The signals' default actions too, as a shell gives them, whatever this process set.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A signal that is ignored stays ignored across exec, so the defaults have to be asked for by
    // name.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // posix_spawn returns the error number itself; the attributes and actions are released on
    // success and failure alike.
    const int rc = ::posix_spawn(&pid_, argvPointers[0], &actions, &attributes, argvPointers.data(),
                                 envpPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

CliProcess::~CliProcess() {
    // After wait() has reaped the child its pid may belong to another process, hence the check.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

int CliProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            // SIGINT is 2, so a child it killed gives 130, as in a shell.
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        // Checked after waitpid, so a child that has already ended gives its real exit code even
        // with a timeout of zero.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string CliProcess::out() const {
    return ReadFile(outFile_);
}

std::string CliProcess::err() const {
    return ReadFile(errFile_);
}

CliResult RunCliProgram(const std::filesystem::path& folder,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        const std::filesystem::path& input) {
    CliProcess process(folder, arguments, environment, CliStreams{input});
    CliResult result;
    // Before the files are read, as they are complete only once the program has ended.
    result.exitCode = process.wait();
    result.out = process.out();
    result.err = process.err();
    return result;
}

}  // namespace ds::e2e
