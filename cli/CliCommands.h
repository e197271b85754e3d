// The six commands of datascript-cli, each a call of the very function behind the window's
// button or list (ReadServerDatabases, ReadUserTables, BuildInsertOrderList,
// BuildDeleteOrderList, WriteInsertScriptLines, WriteDeleteScriptLines), with the output going
// to standard output or, atomically, to the file of -o.
#pragma once

#include <functional>

#include "CliConnection.h"
#include "CliMessageSink.h"
#include "CliOptions.h"
#include "DataModule.h"
#include "ProgressView.h"
#include "TemporaryFiles.h"

namespace ds::cli {

struct CommandContext {
    DataModule& dm;
    CliMessageSink& messages;
    // Null when no progress is shown.
    ProgressView* progress = nullptr;
    // Throws Interrupted once the run is interrupted; called between rows and tables.
    std::function<void()> checkInterrupted;
    PasswordPrompt askPassword;
    // Cancels every statement running on the run's connections, from any thread (a table of
    // --jobs failed); may be empty.
    std::function<void()> cancelStatements;
    // Takes a closed pipe as the signal SIGPIPE (SignalWatcher::interrupt); may be empty.
    std::function<void(int signal)> interrupt;
    // Tells the user something worth knowing that does not stop the run (a table named twice),
    // as one line on standard error; may be empty.
    std::function<void(const std::string&)> notice;
    // Where the run keeps its temporary files for a forced exit to remove; may be null.
    TemporaryFiles* temporaries = nullptr;
};

// Runs `options.command`. Throws CommandFailure (with the one line that says what failed and
// why), UsageFailure or Interrupted; whatever was being written to a file is then discarded.
void RunCommand(const CliOptions& options, CommandContext& context);

}  // namespace ds::cli
