#include "CliCommands.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "CliErrors.h"
#include "CliText.h"
#include "ConfigFiles.h"
#include "InputFile.h"
#include "LineFile.h"
#include "OrderLists.h"
#include "ScriptExport.h"
#include "ScriptProgress.h"
#include "ServerDatabases.h"
#include "SnapshotTransaction.h"
#include "SplitScript.h"
#include "StdoutLineSink.h"
#include "TableNameResolver.h"
#include "TableSelection.h"
#include "TextHelpers.h"
#include "UserTables.h"
#include "Utf8Path.h"

namespace ds::cli {

namespace {

// A failure's cause for its line: a name that several schemas share as the command line names
// such names, else as the driver or the system worded it.
std::string Cause(const std::exception& failure) {
    if (const auto* shared = dynamic_cast<const AmbiguousTableName*>(&failure)) {
        std::string tables;
        for (const std::string& schema : shared->schemas()) {
            tables += tables.empty() ? "" : ", ";
            tables += QualifiedEntry(schema, shared->table());
        }
        return SharedNameMessage(shared->table(), tables);
    }
    return OneLine(FailureCause(failure));
}

// "what failed: why", `what` being one of the window's fixed messages.
std::string Reason(std::string_view what, const std::exception& failure) {
    return WindowMessage(what) + ": " + Cause(failure);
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
        throw CommandFailure(WindowMessage(DatabaseConnectionFailedMessage) + ": " +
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

// The user tables of a command and the resolver that knows their schemas, read at the first
// use with the command's one catalogue query (for the insert script, NamesAndColumns: every
// table's columns too); under --snapshot the first reads of the snapshot, where a database that
// does not allow it fails with a line that names the setting.
class CommandTables {
public:
    CommandTables(const CliOptions& options, CommandContext& context,
                  TableNameResolver::Reading reading = TableNameResolver::Reading::Names)
        : options_(options), context_(context), names_(context.dm, reading) {}

    TableNameResolver& names() { return names_; }

    const TableCatalog& catalog() {
        if (!catalog_) {
            try {
                names_.tables();
            } catch (const DatabaseError& failure) {
                context_.checkInterrupted();
                if (options_.snapshot) {
                    if (const std::optional<std::string> refusal =
                            SnapshotRefusal(failure, options_.connection.database.value_or(""))) {
                        throw CommandFailure(OneLine(*refusal));
                    }
                }
                throw CommandFailure(Reason(DatabaseConnectionFailedMessage, failure));
            }
            catalog_.emplace(UserTables(context_.dm), names_);
        }
        return *catalog_;
    }

    // The tables the command works on, as list entries.
    std::vector<std::string> chosen() {
        const TableCatalog& tables = catalog();
        const std::vector<std::string> lines = options_.tables.tablesFile
                                                   ? TablesFileNames(*options_.tables.tablesFile)
                                                   : std::vector<std::string>{};
        TableChoice choice = ChooseTables(options_.tables, lines, tables);
        for (const std::string& notice : choice.notices) {
            if (context_.notice) {
                context_.notice(notice);
            }
        }
        return std::move(choice.chosen);
    }

private:
    const CliOptions& options_;
    CommandContext& context_;
    TableNameResolver names_;
    std::optional<TableCatalog> catalog_;
};

// "[schema].[name]" for every user table, in the table list's order.
std::vector<std::string> QualifiedTableList(CommandTables& tables) {
    std::vector<std::string> lines;
    for (const SchemaTable& table : tables.catalog().tables()) {
        lines.push_back(QualifiedEntry(table.schema, table.name));
    }
    return lines;
}

// The order list of the command's tables, as the window's list command builds it, each table
// named by its list entry, the names resolved with the command's one catalogue query.
std::vector<std::string> OrderList(const CliOptions& options, CommandContext& context,
                                   CommandTables& tables, const std::vector<std::string>& chosen,
                                   bool insert) {
    if (options.tables.asOrdered && WritesScript(options.command)) {
        return chosen;
    }
    // The list commands name each chosen table once, separator lines left out.
    std::vector<std::string> named;
    for (const std::string& line : chosen) {
        if (!IsGroupSeparator(line)) {
            named.push_back(line);
        }
    }
    const bool shown = !WritesScript(options.command);
    ScriptProgress progress(named, shown ? context.progress : nullptr, context.checkInterrupted);
    std::vector<std::string> list;
    try {
        TableNameResolver& names = tables.names();
        list = insert ? BuildInsertOrderList(chosen, context.dm, names, progress, context.messages,
                                             ListNames::Qualified)
                      : BuildDeleteOrderList(chosen, context.dm, names, progress, context.messages,
                                             ListNames::Qualified);
    } catch (const Interrupted&) {
        progress.abandon();
        throw;
    } catch (const DatabaseError& failure) {
        progress.abandon();
        context.checkInterrupted();
        throw CommandFailure(Cause(failure));
    }
    context.checkInterrupted();
    // A walk that failed leaves its list short; a short list is not given out as the answer.
    if (context.messages.failed()) {
        progress.abandon();
        throw CommandFailure(context.messages.firstFailure());
    }
    RunTotals totals;
    totals.tables = ScriptTables(list).size();
    progress.finish(totals);
    return list;
}

// The script options with each row filter's table named by its list entry, as the list names
// it; a table that is no user table stays as given, for the script's check to refuse.
ScriptOptions ScriptOptionsFor(const CliOptions& options, CommandTables& tables) {
    ScriptOptions script = options.script;
    script.rowFilters.clear();
    for (const GivenRowFilter& filter : options.rowFilters) {
        const TableCatalog& catalog = tables.catalog();
        const std::string table = catalog.known(filter.table)
                                      ? catalog.entryOf(catalog.find(filter.table))
                                      : filter.table.whole.value_or(filter.table.name);
        script.rowFilters.push_back({table, filter.condition});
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

CompressionSetting CompressionOf(const OutputOptions& output) {
    return {output.compression, output.compressionLevel};
}

// Kept for a forced exit to remove, where the run keeps its temporary files.
TemporaryFiles::Registration Kept(CommandContext& context, const std::filesystem::path& path) {
    return context.temporaries ? context.temporaries->keep(path) : TemporaryFiles::Registration();
}

// Where the lines of a command go: standard output, or a file replaced atomically, either
// compressed where asked. commit() ends it; until then a failure leaves the file as it was.
class CommandOutput {
public:
    CommandOutput(const OutputOptions& output, CommandContext& context) {
        if (output.file) {
            file_.emplace(*output.file, CompressionOf(output));
            kept_.emplace(Kept(context, file_->temporaryPath()));
        } else {
            out_.emplace(PipeClosed(context), 1, CompressionOf(output));
        }
    }

    LineSink& lines() { return file_ ? static_cast<LineSink&>(*file_) : *out_; }

    void commit() {
        if (file_) {
            file_->commit();
        } else {
            out_->finish();
        }
    }

    // After a failure: the lines made before it go out to standard output, whatever the buffer
    // held of them; a file stays as it was.
    void abandon() noexcept {
        if (out_) {
            out_->flushQuietly();
        }
    }

    // The totals' bytes: the lines', and where compressed, the file's.
    void count(const OutputOptions& output, RunTotals& totals) const {
        totals.bytes = file_ ? file_->lineBytes() : out_->lineBytes();
        if (output.compression != Compression::None) {
            totals.compressedBytes = file_ ? file_->fileBytes() : out_->writtenBytes();
            totals.compression = CompressionName(output.compression);
        }
    }

private:
    // Declared first, so that the registration ends after the file has gone.
    std::optional<TemporaryFiles::Registration> kept_;
    std::optional<AtomicLineFile> file_;
    std::optional<StdoutLineSink> out_;
};

void WriteList(const OutputOptions& output, const std::vector<std::string>& lines,
               CommandContext& context) {
    try {
        CommandOutput out(output, context);
        for (const std::string& line : lines) {
            out.lines().append(line);
        }
        out.commit();
    } catch (const Interrupted&) {
        throw;
    } catch (const FileError& failure) {
        throw CommandFailure(OneLine(FailureCause(failure)));
    } catch (const std::runtime_error& failure) {
        throw CommandFailure(OneLine(failure.what()));  // the compressor could not start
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

// The rows the catalogue counts for each table of `list` (sys.partitions, read with the
// columns of every table), for the bar; none where a name does not resolve (the bar then
// counts tables, and the script fails at that table).
std::vector<std::optional<std::uint64_t>> ExpectedRows(const std::vector<std::string>& list,
                                                       CommandContext& context,
                                                       TableNameResolver& names) {
    std::vector<std::optional<std::uint64_t>> rows;
    try {
        for (const std::string& line : list) {
            if (!IsGroupSeparator(line)) {
                const ResolvedTable table = names.resolve(line);
                rows.push_back(table.columns ? std::optional(table.columns->rowEstimate)
                                             : std::nullopt);
            }
        }
    } catch (const std::exception&) {
        context.checkInterrupted();
        rows.clear();
    }
    return rows;
}

std::size_t TableCount(const std::vector<std::string>& list) {
    return static_cast<std::size_t>(std::count_if(
        list.begin(), list.end(), [](const std::string& line) { return !IsGroupSeparator(line); }));
}

void WriteScript(const CliOptions& options, CommandContext& context, CommandTables& tables,
                 const std::vector<std::string>& list, bool insert) {
    const ScriptOptions script = ScriptOptionsFor(options, tables);
    if (const std::optional<std::string> problem =
            ScriptOptionsProblem(script, insert ? ScriptKind::Insert : ScriptKind::Delete, list)) {
        throw UsageFailure(*problem);
    }
    const bool parallel = insert && options.jobs > 1;
    // Outlive the output file, so that a temporary file is gone before their connections close.
    std::vector<std::unique_ptr<DataModule>> modules;
    ScriptProgress progress(list, context.progress, context.checkInterrupted,
                            script.rowsPerInsert > 1);
    if (insert && context.progress != nullptr) {
        progress.expectRows(ExpectedRows(list, context, tables.names()));
    }
    const auto write = [&](LineSink& target, const ScriptFiles* files) {
        ObservedLineSink lines(target, progress);
        TableNameResolver& names = tables.names();
        if (parallel) {
            WriteInsertScriptLines(list, context.dm, names, lines, progress, script,
                                   ParallelReadingFor(options, context, modules), files);
        } else if (files != nullptr) {
            insert
                ? WriteInsertScriptFiles(list, context.dm, names, lines, progress, script, *files)
                : WriteDeleteScriptFiles(list, names, lines, progress, script, *files);
        } else if (insert) {
            WriteInsertScriptLines(list, context.dm, names, lines, progress, script);
        } else {
            WriteDeleteScriptLines(list, names, lines, progress, script);
        }
        if (options.snapshot) {
            CommitSnapshot(context.dm);
        }
    };
    RunTotals totals;
    try {
        if (options.output.splitFolder) {
            SplitScript split(*options.output.splitFolder, TableCount(list),
                              script.rowsPerInsert > 1);
            // Blocks made on other threads are counted by their files.
            if (parallel) {
                progress.countRowsWith(
                    [&split](std::size_t index) { return split.rowsWritten(index); });
            }
            const TemporaryFiles::Registration kept = Kept(context, split.temporaryPath());
            const ScriptFiles files = split.files(parallel ? nullptr : &progress);
            write(split.main(), &files);
            split.commit();
            totals.bytes = split.bytes();
            totals.files = split.fileCount();
        } else {
            CommandOutput out(options.output, context);
            try {
                write(out.lines(), nullptr);
            } catch (...) {
                out.abandon();
                throw;
            }
            out.commit();
            out.count(options.output, totals);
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
    if (insert) {
        totals.rows = progress.rows();
    }
    progress.finish(totals);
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
        case Command::Tables: {
            Connect(options, context, false);
            if (!options.qualifiedNames) {
                WriteList(options.output, UserTables(context.dm), context);
                return;
            }
            CommandTables tables(options, context);
            WriteList(options.output, QualifiedTableList(tables), context);
            return;
        }
        case Command::InsertOrder:
        case Command::DeleteOrder: {
            Connect(options, context, false);
            CommandTables tables(options, context);
            const std::vector<std::string> chosen = tables.chosen();
            WriteList(options.output,
                      OrderList(options, context, tables, chosen,
                                options.command == Command::InsertOrder),
                      context);
            return;
        }
        case Command::InsertScript:
        case Command::DeleteScript: {
            Connect(options, context, false);
            if (options.snapshot) {
                try {
                    BeginSnapshot(context.dm);
                } catch (const DatabaseError& failure) {
                    context.checkInterrupted();
                    throw CommandFailure(OneLine("--snapshot: " + std::string(failure.what())));
                }
            }
            const bool insert = options.command == Command::InsertScript;
            // One catalogue query for the tables, the order list and the script; for the insert
            // script it gives every table's columns and row count too.
            CommandTables tables(options, context,
                                 insert ? TableNameResolver::Reading::NamesAndColumns
                                        : TableNameResolver::Reading::Names);
            const std::vector<std::string> chosen = tables.chosen();
            WriteScript(options, context, tables,
                        OrderList(options, context, tables, chosen, insert), insert);
            return;
        }
    }
}

}  // namespace ds::cli
