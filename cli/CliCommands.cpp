#include "CliCommands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "CliErrors.h"
#include "ConfigFiles.h"
#include "LineFile.h"
#include "OrderLists.h"
#include "ScriptExport.h"
#include "ScriptProgress.h"
#include "ServerDatabases.h"
#include "StdoutLineSink.h"
#include "TableNameResolver.h"
#include "UserTables.h"

namespace ds::cli {

namespace {

std::string Reason(std::string_view what, const std::exception& failure) {
    return std::string(what) + ": " + OneLine(FailureCause(failure));
}

// Gives the main connection its connection string and connects it.
void Connect(const CliOptions& options, CommandContext& context, bool listing) {
    DbConnection& connection = context.dm.connection;
    std::optional<std::string> loaded;
    if (options.connection.configFolder) {
        LoadConnectionFile(*options.connection.configFolder, connection, context.messages);
        if (context.messages.failed()) {
            const std::string file = (*options.connection.configFolder / ConnFileName).string();
            const std::string& reason = context.messages.firstFailure();
            throw CommandFailure(reason.find(file) == std::string::npos ? reason + ": " + file
                                                                        : reason);
        }
        loaded = connection.connectionString();
    }
    try {
        connection.disconnect();
        connection.setConnectionString(
            ConnectionStringFor(options.connection, loaded, listing, context.askPassword));
        connection.connect();
    } catch (const DatabaseError& failure) {
        throw CommandFailure(Reason(DatabaseConnectionFailedMessage, failure));
    }
}

std::vector<std::string> UserTables(DataModule& dm) {
    UserTablesResult result = ReadUserTables(dm);
    if (result.failed) {
        throw CommandFailure(std::string(DatabaseConnectionFailedMessage) + ": " +
                             OneLine(result.failureCause));
    }
    return std::move(result.tables);
}

// The tables the command works on: every user table for --all, else the names given or read
// from --tables-file, each of which must be a user table (separator lines aside).
std::vector<std::string> ChosenTables(const CliOptions& options, DataModule& dm) {
    const std::vector<std::string> tables = UserTables(dm);
    if (options.tables.all) {
        return tables;
    }
    std::vector<std::string> chosen = options.tables.names;
    if (options.tables.tablesFile) {
        try {
            chosen = ReadLines(*options.tables.tablesFile);
        } catch (const FileError& failure) {
            throw CommandFailure(OneLine(FailureCause(failure)));
        }
    }
    // Each name is spelt as the table list spells it (the server ignores letter case and
    // trailing blanks), so the lines name the table as the window's would; a name the list holds
    // exactly stays as it is (tables that differ only in case, in a case-sensitive database).
    for (std::string& name : chosen) {
        if (IsGroupSeparator(name) ||
            std::find(tables.begin(), tables.end(), name) != tables.end()) {
            continue;
        }
        const std::optional<std::size_t> found = FindTableName(tables, name);
        if (!found) {
            throw CommandFailure("unknown table: \"" + name +
                                 "\" is not a user table of the database");
        }
        name = tables[*found];
    }
    return chosen;
}

// The order list of the command's tables, as the window's list command builds it, its names
// resolved with the command's one catalogue query.
std::vector<std::string> OrderList(const CliOptions& options, CommandContext& context,
                                   TableNameResolver& names, bool insert) {
    const std::vector<std::string> chosen = ChosenTables(options, context.dm);
    if (options.tables.asOrdered && WritesScript(options.command)) {
        return chosen;
    }
    NullProgressSink progress;
    std::vector<std::string> list;
    try {
        list = insert ? BuildInsertOrderList(chosen, context.dm, names, progress, context.messages)
                      : BuildDeleteOrderList(chosen, context.dm, names, progress, context.messages);
    } catch (const DatabaseError& failure) {
        context.checkInterrupted();
        throw CommandFailure(OneLine(failure.what()));
    }
    context.checkInterrupted();
    // A walk that failed leaves its list short; a short list is not given out as the answer.
    if (context.messages.failed()) {
        throw CommandFailure(context.messages.firstFailure());
    }
    return list;
}

void WriteList(const OutputOptions& output, const std::vector<std::string>& lines) {
    try {
        if (output.file) {
            WriteLines(*output.file, lines);
            return;
        }
        StdoutLineSink out;
        for (const std::string& line : lines) {
            out.append(line);
        }
        out.flush();
    } catch (const FileError& failure) {
        throw CommandFailure(OneLine(FailureCause(failure)));
    }
}

// --jobs: further data modules on the main connection's engine and connection string, each
// connected when its job starts and kept in `modules`; blocks made ahead of their turn wait beside
// the output file, or in the temporary folder when the script goes to standard output.
ParallelReading ParallelReadingFor(const CliOptions& options, DataModule& dm,
                                   std::vector<std::unique_ptr<DataModule>>& modules) {
    ParallelReading parallel;
    parallel.jobs = options.jobs;
    parallel.openModule = [&engine = dm.engine(), text = dm.connection.connectionString(),
                           &modules]() -> DataModule& {
        modules.push_back(std::make_unique<DataModule>(engine));
        DbConnection& connection = modules.back()->connection;
        connection.setConnectionString(text);
        connection.connect();
        return *modules.back();
    };
    if (options.output.file) {
        parallel.spillFolder = std::filesystem::absolute(*options.output.file).parent_path();
    } else {
        parallel.spillFolder = std::filesystem::temp_directory_path();
    }
    return parallel;
}

void WriteScript(const CliOptions& options, CommandContext& context, TableNameResolver& names,
                 const std::vector<std::string>& list, bool insert) {
    if (const std::optional<std::string> problem = ScriptOptionsProblem(
            options.script, insert ? ScriptKind::Insert : ScriptKind::Delete, list)) {
        throw UsageFailure(*problem);
    }
    // Outlive the output file, so that a temporary file is gone before their connections close.
    std::vector<std::unique_ptr<DataModule>> modules;
    ScriptProgress progress(list, context.progress, context.checkInterrupted,
                            options.script.rowsPerInsert > 1);
    const auto write = [&](LineSink& target) {
        ObservedLineSink lines(target, progress);
        if (insert && options.jobs > 1) {
            WriteInsertScriptLines(list, context.dm, names, lines, progress, options.script,
                                   ParallelReadingFor(options, context.dm, modules));
        } else if (insert) {
            WriteInsertScriptLines(list, context.dm, names, lines, progress, options.script);
        } else {
            WriteDeleteScriptLines(list, names, lines, progress, options.script);
        }
    };
    try {
        if (options.output.file) {
            AtomicLineFile file(*options.output.file);
            write(file);
            file.commit();
        } else {
            StdoutLineSink out;
            try {
                write(out);
            } catch (...) {
                // The lines made before a failure go out, whatever the buffer held of them.
                out.flushQuietly();
                throw;
            }
            out.flush();
        }
    } catch (const Interrupted&) {
        progress.abandon();
        throw;
    } catch (const std::exception& failure) {
        progress.abandon();
        context.checkInterrupted();
        throw CommandFailure(
            Reason(insert ? InsertScriptFailedMessage : DeleteScriptFailedMessage, failure));
    }
    progress.finish();
}

}  // namespace

void RunCommand(const CliOptions& options, CommandContext& context) {
    switch (options.command) {
        case Command::Databases: {
            Connect(options, context, true);
            std::vector<std::string> names;
            try {
                const std::unique_ptr<DbQuery> query = context.dm.createQuery();
                ReadServerDatabases(*query,
                                    [&names](const std::string& name) { names.push_back(name); });
            } catch (const DatabaseError& failure) {
                context.checkInterrupted();
                throw CommandFailure(OneLine(failure.what()));
            }
            WriteList(options.output, names);
            return;
        }
        case Command::Tables:
            Connect(options, context, false);
            WriteList(options.output, UserTables(context.dm));
            return;
        case Command::InsertOrder:
        case Command::DeleteOrder: {
            Connect(options, context, false);
            TableNameResolver names(context.dm);
            WriteList(options.output,
                      OrderList(options, context, names, options.command == Command::InsertOrder));
            return;
        }
        case Command::InsertScript:
        case Command::DeleteScript: {
            Connect(options, context, false);
            const bool insert = options.command == Command::InsertScript;
            // One catalogue query for the order list and the script; for the insert script it
            // gives every table's columns too.
            TableNameResolver names(context.dm, insert ? TableNameResolver::Reading::NamesAndColumns
                                                       : TableNameResolver::Reading::Names);
            WriteScript(options, context, names, OrderList(options, context, names, insert),
                        insert);
            return;
        }
    }
}

}  // namespace ds::cli
