#include "ScriptExport.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>

#include "AtomicFile.h"
#include "BatchedLines.h"
#include "DatabaseError.h"
#include "InsertScript.h"
#include "ParallelBlocks.h"
#include "TableNameResolver.h"
#include "TextHelpers.h"
#include "Utf8Path.h"

namespace ds {

namespace {

struct ExportTexts {
    std::string_view progressSuffix;
    std::string_view success;
    std::string_view failure;
};

constexpr ExportTexts InsertTexts{"]的数据脚本", "数据已成功导出到脚本文件",
                                  InsertScriptFailedMessage};
constexpr ExportTexts DeleteTexts{"]的删除脚本", "删除脚本已成功导出到脚本文件",
                                  DeleteScriptFailedMessage};

// Makes a table's lines; returns whether they set IDENTITY_INSERT on for the table.
using TableWork = std::function<bool(const ResolvedTable& table, BatchedLines& lines)>;

BatchedLines::Guard GuardOf(const ScriptOptions& options, BatchedLines::Guard inTransaction) {
    return options.transaction ? inTransaction : BatchedLines::Guard::None;
}

// Every line of the script, in order: the transaction's start, the constraint lines before the
// first block, the work for each table name, the constraint lines after the last block, the
// transaction's end. Each table name is resolved when its turn comes (all of them first when the
// constraint lines name them); the first name runs the catalogue query, once for the whole run.
//
// In a transaction the script ends with the batches that must run whatever happened before: the
// rollback of a transaction that a COMMIT batch which did not compile left open, SET NOEXEC OFF,
// and IDENTITY_INSERT OFF for each table that set it on (a session setting that a rollback
// keeps).
void WriteScriptLines(const std::vector<std::string>& sourceList, TableNameResolver& names,
                      LineSink& out, const ExportTexts& texts, ProgressSink& progress,
                      const ScriptOptions& options, const TableWork& work) {
    BatchedLines lines(out, options.batchSize, GuardOf(options, BatchedLines::Guard::LaterBatches));
    std::vector<std::string> constrained;
    if (options.noCheck) {
        for (const std::string& name : ScriptTables(sourceList)) {
            constrained.push_back(QualifiedName(names.resolve(name)));
        }
    }
    if (options.transaction) {
        lines.append("SET XACT_ABORT ON");
        lines.append("BEGIN TRANSACTION");
    }
    for (const std::string& table : constrained) {
        lines.append("ALTER TABLE " + table + " NOCHECK CONSTRAINT ALL");
    }
    lines.endBatch();
    std::vector<std::string> identityTables;
    const std::size_t count = sourceList.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = sourceList[i];
        progress.setText("正在生成表[" + line + std::string(texts.progressSuffix));
        progress.processPendingMessages();
        if (IsGroupSeparator(line)) {
            continue;
        }
        const ResolvedTable table = names.resolve(line);
        if (work(table, lines) && !FindText(identityTables, QualifiedName(table))) {
            identityTables.push_back(QualifiedName(table));
        }
    }
    lines.endBatch();
    for (const std::string& table : constrained) {
        lines.append("ALTER TABLE " + table + " WITH CHECK CHECK CONSTRAINT ALL");
    }
    lines.endBatch();
    if (!options.transaction) {
        return;
    }
    lines.append("COMMIT TRANSACTION");
    lines.endBatch();
    lines.stopGuarding();
    const bool batched = options.batchSize != 0;
    if (batched) {
        // A COMMIT batch that did not compile left the transaction open.
        lines.append(BatchedLines::GuardLines[0]);
        lines.endBatch();
        lines.append("SET NOEXEC OFF");
        lines.endBatch();
    }
    if (!identityTables.empty()) {
        if (!batched) {
            out.append("GO");
        }
        for (const std::string& table : identityTables) {
            lines.append("SET IDENTITY_INSERT " + table + " OFF");
        }
        lines.endBatch();
    }
}

// Writes every line into a temporary file beside the target and renames it over the target only
// after the last table, so a failure leaves the target untouched.
void WriteScript(const std::vector<std::string>& sourceList, TableNameResolver& names,
                 const std::filesystem::path& target, const ExportTexts& texts,
                 ProgressSink& progress, const ScriptOptions& options, const TableWork& work) {
    // The label shows nothing of an earlier command, even if the file cannot be created.
    progress.setText("");
    progress.show();
    progress.processPendingMessages();
    AtomicLineFile file(target);
    WriteScriptLines(sourceList, names, file, texts, progress, options, work);
    // A stop asked for after the last table still leaves the target as it was.
    progress.processPendingMessages();
    file.commit();
    progress.hide();
}

// The block of one table, a database failure naming the table it happened on. Returns whether the
// block sets IDENTITY_INSERT on.
bool WriteTableBlock(const ResolvedTable& table, BatchedLines& lines, DataModule& dm,
                     const ScriptOptions& options) {
    bool identity = false;
    try {
        identity = BuildInsertScript(table, lines, dm, options);
    } catch (const TableError&) {
        throw;
    } catch (const DatabaseError& failure) {
        throw TableError(QualifiedName(table), failure);
    }
    lines.endBatch();
    return identity;
}

TableWork InsertWork(DataModule& dm, const ScriptOptions& options) {
    return [&dm, &options](const ResolvedTable& table, BatchedLines& lines) {
        return WriteTableBlock(table, lines, dm, options);
    };
}

// With triggers switched off, the line that switches them on again goes in a batch of its own,
// as an insert block's restoring lines do.
TableWork DeleteWork(const ScriptOptions& options) {
    return [&options](const ResolvedTable& resolved, BatchedLines& lines) {
        const std::string table = QualifiedName(resolved);
        lines.startStatement();
        if (options.disableTriggers) {
            lines.append("DISABLE TRIGGER ALL ON " + table);
        }
        lines.append("delete from " + table);
        if (options.disableTriggers) {
            lines.endBatch();
            lines.append("ENABLE TRIGGER ALL ON " + table);
            lines.endBatch();
        }
        return false;
    };
}

// Lines passed on to a sink that can be changed between lines.
class SwitchedLineSink final : public LineSink {
public:
    explicit SwitchedLineSink(LineSink& target) : target_(&target) {}
    void append(std::string_view line) override { target_->append(line); }
    void switchTo(LineSink& target) { target_ = &target; }

private:
    LineSink* target_;
};

// The work of each table with its block in the table's own sink: the main lines get the
// include line, then the block's lines go to the table's sink. The batches flow on unchanged,
// so the main lines with each include line replaced by its block are the one-file script.
TableWork SplitWork(const ScriptFiles& files, LineSink& main, SwitchedLineSink& lines,
                    TableWork work) {
    return [&files, &main, &lines, work = std::move(work), index = std::size_t{0}](
               const ResolvedTable& table, BatchedLines& batched) mutable {
        main.append(files.includeLine(index, table));
        lines.switchTo(files.open(index, table));
        bool identity = false;
        try {
            identity = work(table, batched);
        } catch (...) {
            lines.switchTo(main);
            throw;
        }
        lines.switchTo(main);
        files.finish(index++);
        return identity;
    };
}

void WriteSplitScript(const std::vector<std::string>& sourceList, TableNameResolver& names,
                      LineSink& out, const ExportTexts& texts, ProgressSink& progress,
                      const ScriptOptions& options, const ScriptFiles& files,
                      const TableWork& work) {
    SwitchedLineSink lines(out);
    WriteScriptLines(sourceList, names, lines, texts, progress, options,
                     SplitWork(files, out, lines, work));
}

// The tables in the order to start reading them: the most rows first (by the catalogue's
// estimate), so that the longest reads do not begin last; ties, and tables of unknown size, in
// list order.
std::vector<std::size_t> BiggestFirst(const std::vector<ResolvedTable>& tables) {
    std::vector<std::size_t> order(tables.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto rows = [&](std::size_t i) {
        return tables[i].columns ? tables[i].columns->rowEstimate : 0;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows(a) > rows(b); });
    return order;
}

void RunExport(const std::vector<std::string>& sourceList, TableNameResolver& names,
               ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
               const std::filesystem::path& initialDirectory, const ExportTexts& texts,
               const ScriptOptions& options, const TableWork& work) {
    const std::optional<std::filesystem::path> target = chooser.chooseFile(initialDirectory);
    if (!target) {
        return;
    }
    try {
        WriteScript(sourceList, names, *target, texts, progress, options, work);
    } catch (const CommandStopped&) {
        throw;
    } catch (const std::exception& failure) {
        if (progress.stopRequested()) {
            throw CommandStopped();
        }
        messages.informationBox(std::string(texts.failure), FailureCause(failure));
        return;
    }
    messages.informationBox(std::string(texts.success) + PathToUtf8(target->filename()));
}

}  // namespace

void ExportInsertScript(const std::vector<std::string>& insertList, DataModule& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory,
                        const ScriptOptions& options) {
    TableNameResolver names(dm, TableNameResolver::Reading::NamesAndColumns);
    RunExport(insertList, names, chooser, progress, messages, initialDirectory, InsertTexts,
              options, InsertWork(dm, options));
}

void ExportDeleteScript(const std::vector<std::string>& deleteList, DataModule& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory,
                        const ScriptOptions& options) {
    TableNameResolver names(dm);
    RunExport(deleteList, names, chooser, progress, messages, initialDirectory, DeleteTexts,
              options, DeleteWork(options));
}

void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options) {
    TableNameResolver names(dm, TableNameResolver::Reading::NamesAndColumns);
    WriteInsertScriptLines(insertList, dm, names, out, progress, options);
}

void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            TableNameResolver& names, LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options) {
    WriteScriptLines(insertList, names, out, InsertTexts, progress, options,
                     InsertWork(dm, options));
}

void WriteInsertScriptFiles(const std::vector<std::string>& insertList, DataModule& dm,
                            TableNameResolver& names, LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options, const ScriptFiles& files) {
    WriteSplitScript(insertList, names, out, InsertTexts, progress, options, files,
                     InsertWork(dm, options));
}

void WriteDeleteScriptFiles(const std::vector<std::string>& deleteList, TableNameResolver& names,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options,
                            const ScriptFiles& files) {
    WriteSplitScript(deleteList, names, out, DeleteTexts, progress, options, files,
                     DeleteWork(options));
}

void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options,
                            const ParallelReading& parallel) {
    TableNameResolver names(dm, TableNameResolver::Reading::NamesAndColumns);
    WriteInsertScriptLines(insertList, dm, names, out, progress, options, parallel);
}

void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            TableNameResolver& names, LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options, const ParallelReading& parallel,
                            const ScriptFiles* files) {
    // The names resolved in list order up to the first that fails; that table fails the run
    // when its turn comes, as it does when each name is resolved at its turn.
    std::vector<ResolvedTable> tables;
    std::exception_ptr unresolved;
    for (const std::string& line : insertList) {
        if (IsGroupSeparator(line)) {
            continue;
        }
        try {
            tables.push_back(names.resolve(line));
        } catch (...) {
            unresolved = std::current_exception();
            break;
        }
    }
    // The main connection reads too; each further thread gets a connection of its own, opened
    // on that thread as it takes its first table, one login at a time, while the threads that
    // have their connections already read. A thread whose table failed takes a new connection
    // for its next one: the tables are not begun in list order, so tables before a failed one
    // may still be waiting, and the failure may have broken the connection (a server that
    // closed it), which must not fail them too.
    const std::size_t workers =
        std::clamp<std::size_t>(parallel.jobs, 1, std::max<std::size_t>(tables.size(), 1));
    std::vector<DataModule*> modules(workers, nullptr);
    modules[0] = &dm;
    std::mutex opening;
    const auto moduleOf = [&](std::size_t worker) -> DataModule& {
        if (modules[worker] == nullptr) {  // only this worker's thread reads or sets it
            std::lock_guard lock(opening);
            modules[worker] = &parallel.openModule();
        }
        return *modules[worker];
    };
    // Whether each block sets IDENTITY_INSERT on: written by the block's thread, read once the
    // block has been written out.
    std::vector<char> identity(tables.size(), 0);
    ParallelBlocks blocks(
        tables.size(), workers,
        [&](std::size_t index, std::size_t worker, LineSink& lines) {
            DataModule& module = moduleOf(worker);
            try {
                // A block of a split script goes straight to its own sink; nothing then waits
                // in the spill file.
                LineSink& into = files != nullptr ? files->open(index, tables[index]) : lines;
                // A block starts after the GO that ended the batch before it.
                BatchedLines batched(into, options.batchSize,
                                     GuardOf(options, BatchedLines::Guard::EveryBatch));
                identity[index] = WriteTableBlock(tables[index], batched, module, options);
            } catch (...) {
                // The worker's next table gets a fresh connection.
                modules[worker] = nullptr;
                throw;
            }
            if (files != nullptr) {
                files->finish(index);
            }
        },
        parallel.spillFolder, parallel.cancelStatements, BiggestFirst(tables),
        [&out](std::string_view line) { return out.tally(line); });
    std::size_t next = 0;
    WriteScriptLines(insertList, names, out, InsertTexts, progress, options,
                     [&](const ResolvedTable&, BatchedLines&) {
                         if (next == tables.size()) {
                             std::rethrow_exception(unresolved);
                         }
                         if (files != nullptr) {
                             out.append(files->includeLine(next, tables[next]));
                         }
                         // Each block ends its own batch; it goes to `out` as made.
                         blocks.write(next, out, [&] { progress.processPendingMessages(); });
                         return identity[next++] != 0;
                     });
}

void WriteDeleteScriptLines(const std::vector<std::string>& deleteList, DataModule& dm,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options) {
    TableNameResolver names(dm);
    WriteDeleteScriptLines(deleteList, names, out, progress, options);
}

void WriteDeleteScriptLines(const std::vector<std::string>& deleteList, TableNameResolver& names,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options) {
    WriteScriptLines(deleteList, names, out, DeleteTexts, progress, options, DeleteWork(options));
}

}  // namespace ds
