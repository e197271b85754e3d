#include "CliCommands.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "AtomicFile.h"
#include "CliErrors.h"
#include "ConfigFiles.h"
#include "InputFile.h"
#include "LineFile.h"
#include "OrderLists.h"
#include "ScriptExport.h"
#include "ScriptProgress.h"
#include "ServerDatabases.h"
#include "StdoutLineSink.h"
#include "TableNameResolver.h"
#include "TextHelpers.h"
#include "UserTables.h"
#include "Utf8Path.h"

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
            const std::string file = PathToUtf8(*options.connection.configFolder / ConnFileName);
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

// The names of --tables-file (standard input for "-"), in the window's list-file format: blank
// lines are skipped, and a line that is not UTF-8 is read in GB18030, as the window shows it.
std::vector<std::string> TablesFileNames(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    try {
        lines = file == "-" ? SplitLines(ReadStandardInput()) : ReadLines(file);
    } catch (const FileError& failure) {
        throw CommandFailure(OneLine(FailureCause(failure)));
    }
    std::vector<std::string> names;
    for (std::string& line : lines) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        if (std::optional<std::string> text = LegacyListEntryText(line)) {
            line = std::move(*text);
        }
        names.push_back(std::move(line));
    }
    return names;
}

// The user tables, and those of them the command works on.
struct TableChoice {
    std::vector<std::string> userTables;
    std::vector<std::string> chosen;
};

// Every user table for --all, else the names given or read from --tables-file, each of which
// must be a user table (separator lines aside). Each name is spelt as the table list spells it
// (the server ignores letter case and trailing blanks), so the lines name the table as the
// window's would; a name the list holds exactly stays as it is (tables that differ only in
// case, in a case-sensitive database). A table named more than once is taken once, at its first
// place, as the window's lists hold a table once, and a notice says so.
TableChoice ChosenTables(const CliOptions& options, CommandContext& context) {
    TableChoice choice;
    choice.userTables = UserTables(context.dm);
    const std::vector<std::string>& tables = choice.userTables;
    if (options.tables.all) {
        choice.chosen = tables;
        return choice;
    }
    const std::vector<std::string> given = options.tables.tablesFile
                                               ? TablesFileNames(*options.tables.tablesFile)
                                               : options.tables.names;
    std::unordered_map<std::string, std::string> spellings;
    std::unordered_map<std::string, std::size_t> times;
    std::vector<std::string> repeated;
    for (const std::string& name : given) {
        if (IsGroupSeparator(name)) {
            choice.chosen.push_back(name);
            continue;
        }
        auto spelt = spellings.find(name);
        if (spelt == spellings.end()) {
            std::string spelling = name;
            if (std::find(tables.begin(), tables.end(), name) == tables.end()) {
                const std::optional<std::size_t> found = FindTableName(tables, name);
                if (!found) {
                    throw CommandFailure("unknown table: \"" + OneLine(name) +
                                         "\" is not a user table of the database");
                }
                spelling = tables[*found];
            }
            spelt = spellings.emplace(name, std::move(spelling)).first;
        }
        const std::size_t count = ++times[spelt->second];
        if (count == 1) {
            choice.chosen.push_back(spelt->second);
        } else if (count == 2) {
            repeated.push_back(spelt->second);
        }
    }
    for (const std::string& table : repeated) {
        if (context.notice) {
            context.notice("table \"" + OneLine(table) + "\" is named " +
                           std::to_string(times[table]) + " times; it is taken once");
        }
    }
    return choice;
}

// The order list of the command's tables, as the window's list command builds it, its names
// resolved with the command's one catalogue query.
std::vector<std::string> OrderList(const CliOptions& options, CommandContext& context,
                                   const TableChoice& tables, TableNameResolver& names,
                                   bool insert) {
    const std::vector<std::string>& chosen = tables.chosen;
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

// The row filters with each table spelt as the table list spells it, as table arguments are.
ScriptOptions SpeltRowFilters(ScriptOptions script, const std::vector<std::string>& tables) {
    for (RowFilter& filter : script.rowFilters) {
        if (const std::optional<std::size_t> found = FindTableName(tables, filter.table)) {
            filter.table = tables[*found];
        }
    }
    return script;
}

// What standard output does when its reader has gone: the run ends as on SIGPIPE.
std::function<void()> PipeClosed(CommandContext& context) {
    return [&context] {
        if (context.interrupt) {
            context.interrupt(ClosedPipeSignal);
        }
        context.checkInterrupted();
    };
}

void WriteList(const OutputOptions& output, const std::vector<std::string>& lines,
               CommandContext& context) {
    try {
        if (output.file) {
            WriteLines(*output.file, lines);
            return;
        }
        StdoutLineSink out(PipeClosed(context));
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
ParallelReading ParallelReadingFor(const CliOptions& options, const CommandContext& context,
                                   std::vector<std::unique_ptr<DataModule>>& modules) {
    DataModule& dm = context.dm;
    ParallelReading parallel;
    parallel.jobs = options.jobs;
    parallel.cancelStatements = context.cancelStatements;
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

void WriteScript(const CliOptions& options, CommandContext& context, const TableChoice& tables,
                 TableNameResolver& names, const std::vector<std::string>& list, bool insert) {
    const ScriptOptions script = SpeltRowFilters(options.script, tables.userTables);
    if (const std::optional<std::string> problem =
            ScriptOptionsProblem(script, insert ? ScriptKind::Insert : ScriptKind::Delete, list)) {
        throw UsageFailure(*problem);
    }
    // Outlive the output file, so that a temporary file is gone before their connections close.
    std::vector<std::unique_ptr<DataModule>> modules;
    ScriptProgress progress(list, context.progress, context.checkInterrupted,
                            script.rowsPerInsert > 1);
    const auto write = [&](LineSink& target) {
        ObservedLineSink lines(target, progress);
        if (insert && options.jobs > 1) {
            WriteInsertScriptLines(list, context.dm, names, lines, progress, script,
                                   ParallelReadingFor(options, context, modules));
        } else if (insert) {
            WriteInsertScriptLines(list, context.dm, names, lines, progress, script);
        } else {
            WriteDeleteScriptLines(list, names, lines, progress, script);
        }
    };
    try {
        if (options.output.file) {
            AtomicLineFile file(*options.output.file);
            const TemporaryFiles::Registration kept =
                context.temporaries ? context.temporaries->keep(file.temporaryPath())
                                    : TemporaryFiles::Registration();
            write(file);
            file.commit();
        } else {
            StdoutLineSink out(PipeClosed(context));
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
            WriteList(options.output, names, context);
            return;
        }
        case Command::Tables:
            Connect(options, context, false);
            WriteList(options.output, UserTables(context.dm), context);
            return;
        case Command::InsertOrder:
        case Command::DeleteOrder: {
            Connect(options, context, false);
            const TableChoice tables = ChosenTables(options, context);
            TableNameResolver names(context.dm);
            WriteList(
                options.output,
                OrderList(options, context, tables, names, options.command == Command::InsertOrder),
                context);
            return;
        }
        case Command::InsertScript:
        case Command::DeleteScript: {
            Connect(options, context, false);
            const bool insert = options.command == Command::InsertScript;
            const TableChoice tables = ChosenTables(options, context);
            // One catalogue query for the order list and the script; for the insert script it
            // gives every table's columns too.
            TableNameResolver names(context.dm, insert ? TableNameResolver::Reading::NamesAndColumns
                                                       : TableNameResolver::Reading::Names);
            WriteScript(options, context, tables, names,
                        OrderList(options, context, tables, names, insert), insert);
            return;
        }
    }
}

}  // namespace ds::cli
