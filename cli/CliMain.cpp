#include "CliMain.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliErrors.h"
#include "CliOptions.h"
#include "CliText.h"
#include "DataModule.h"
#include "OdbcEngine.h"
#include "ProgressView.h"
#include "SignalWatcher.h"
#include "TemporaryFiles.h"
#include "TerminalPassword.h"

namespace ds::cli {

namespace {

void PrintError(const std::string& line) {
    std::fprintf(stderr, "datascript-cli: %s\n", line.c_str());
    std::fflush(stderr);
}

int UsageError(const std::string& line) {
    PrintError(line);
    std::fprintf(stderr, "%s\n", Tr("Try 'datascript-cli --help' for more information."));
    return ExitUsage;
}

int InterruptedExit(int signal) {
    if (const char* said = InterruptionMessage(signal)) {
        PrintError(said);
    }
    return ExitSignalBase + signal;
}

// The driver's timeouts: sqlcmd's -l and -t where given, else the tool's 15 s and 30 s.
OdbcTimeouts TimeoutsOf(const ConnectionOptions& connection) {
    OdbcTimeouts timeouts;
    if (connection.loginTimeout) {
        timeouts.login = *connection.loginTimeout;
        timeouts.stringSetsLogin = false;
    }
    if (connection.statementTimeout) {
        timeouts.statement = *connection.statementTimeout;
    }
    return timeouts;
}

int Run(const CliOptions& options) {
    OdbcEngine engine(TimeoutsOf(options.connection));
    TemporaryFiles temporaries;
    // Before any other thread exists, so that every thread leaves the signals to it.
    SignalWatcher watcher([&engine] { engine.cancelStatements(); }, std::chrono::milliseconds(2000),
                          nullptr, [&temporaries] { temporaries.removeAll(); });
    try {
        DataModule dm(engine);
        CliMessageSink messages;
        std::unique_ptr<ProgressView> progress;
        if (!options.output.quiet && TakesTables(options.command)) {
            const bool outputOnTerminal =
                !options.output.file && !options.output.splitFolder && IsTerminal(::fileno(stdout));
            progress = MakeProgressView(stderr, options.command == Command::InsertScript,
                                        !outputOnTerminal,
                                        [&watcher] { watcher.interrupt(ClosedPipeSignal); });
        }
        const auto checkInterrupted = [&watcher] { watcher.throwIfInterrupted(); };
        CommandContext context{
            dm,
            messages,
            progress.get(),
            checkInterrupted,
            [&](const std::string& user) { return AskPasswordOnTerminal(user, checkInterrupted); },
            [&engine] { engine.cancelStatements(); },
            [&watcher](int signal) { watcher.interrupt(signal); },
            [](const std::string& line) { PrintError(line); },
            &temporaries};
        RunCommand(options, context);
        watcher.throwIfInterrupted();
        return ExitSuccess;
    } catch (const Interrupted& interrupted) {
        return InterruptedExit(interrupted.signal());
    } catch (const UsageFailure& failure) {
        return UsageError(failure.what());
    } catch (const std::exception& failure) {
        if (const int signal = watcher.signal()) {
            return InterruptedExit(signal);
        }
        PrintError(OneLine(failure.what()));
        return ExitFailure;
    }
}

}  // namespace

int RunCli(int argc, char** argv) {
    try {
        UseUserLanguage();
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        switch (parsed.outcome) {
            case ParsedCommandLine::Outcome::Help:
                std::fputs(parsed.text.c_str(), stdout);
                return std::fflush(stdout) == 0 ? ExitSuccess : ExitFailure;
            case ParsedCommandLine::Outcome::UsageError:
                return UsageError(parsed.text);
            case ParsedCommandLine::Outcome::Run:
                break;
        }
        return Run(parsed.options);
    } catch (const std::exception& failure) {
        PrintError(OneLine(failure.what()));
        return ExitFailure;
    }
}

}  // namespace ds::cli
