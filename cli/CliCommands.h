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

namespace ds::cli {

struct CommandContext {
    DataModule& dm;
    CliMessageSink& messages;
    // Null when no progress is shown.
    ProgressView* progress = nullptr;
    // Throws Interrupted once the run is interrupted; called between rows and tables.
    std::function<void()> checkInterrupted;
    PasswordPrompt askPassword;
};

// Runs `options.command`. Throws CommandFailure (with the one line that says what failed and
// why), UsageFailure or Interrupted; whatever was being written to a file is then discarded.
void RunCommand(const CliOptions& options, CommandContext& context);

}  // namespace ds::cli
