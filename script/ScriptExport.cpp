#include "ScriptExport.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>

#include "AtomicFile.h"
#include "BatchedLines.h"
#include "InsertScript.h"
#include "ParallelBlocks.h"
#include "TableNameResolver.h"
#include "TextHelpers.h"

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

using TableWork = std::function<void(const ResolvedTable& table, BatchedLines& lines)>;

// Every line of the script, in order: the constraint lines before the first block, the work for
// each table name, the constraint lines after the last block. Each table name is resolved when
// its turn comes (all of them first when the constraint lines name them); the first name runs
// the catalogue query, once for the whole run.
void WriteScriptLines(const std::vector<std::string>& sourceList, TableNameResolver& names,
                      LineSink& out, const ExportTexts& texts, ProgressSink& progress,
                      const ScriptOptions& options, const TableWork& work) {
    BatchedLines lines(out, options.batchSize);
    std::vector<std::string> constrained;
    if (options.noCheck) {
        for (const std::string& name : ScriptTables(sourceList)) {
            constrained.push_back(QualifiedName(names.resolve(name)));
        }
    }
    for (const std::string& table : constrained) {
        lines.append("ALTER TABLE " + table + " NOCHECK CONSTRAINT ALL");
    }
    lines.endBatch();
    const std::size_t count = sourceList.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = sourceList[i];
        progress.setText("正在生成表[" + line + std::string(texts.progressSuffix));
        progress.processPendingMessages();
        if (IsGroupSeparator(line)) {
            continue;
        }
        work(names.resolve(line), lines);
    }
    lines.endBatch();
    for (const std::string& table : constrained) {
        lines.append("ALTER TABLE " + table + " WITH CHECK CHECK CONSTRAINT ALL");
    }
    lines.endBatch();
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
    file.commit();
    progress.hide();
}

TableWork InsertWork(DataModule& dm, const ScriptOptions& options) {
    return [&dm, &options](const ResolvedTable& table, BatchedLines& lines) {
        BuildInsertScript(table, lines, dm, options);
        lines.endBatch();
    };
}

TableWork DeleteWork(const ScriptOptions& options) {
    return [&options](const ResolvedTable& resolved, BatchedLines& lines) {
        const std::string table = QualifiedName(resolved);
        lines.startStatement();
        if (options.disableTriggers) {
            lines.append("DISABLE TRIGGER ALL ON " + table);
        }
        lines.append("delete from " + table);
        if (options.disableTriggers) {
            lines.append("ENABLE TRIGGER ALL ON " + table);
        }
    };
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
    } catch (const std::exception& failure) {
        messages.informationBox(std::string(texts.failure), FailureCause(failure));
        return;
    }
    messages.informationBox(std::string(texts.success) + target->filename().string());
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

void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options,
                            const ParallelReading& parallel) {
    TableNameResolver names(dm, TableNameResolver::Reading::NamesAndColumns);
    WriteInsertScriptLines(insertList, dm, names, out, progress, options, parallel);
}

void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            TableNameResolver& names, LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options, const ParallelReading& parallel) {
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
    ParallelBlocks blocks(
        tables.size(), workers,
        [&](std::size_t index, std::size_t worker, LineSink& lines) {
            DataModule& module = moduleOf(worker);
            try {
                BatchedLines batched(lines, options.batchSize);
                BuildInsertScript(tables[index], batched, module, options);
                batched.endBatch();
            } catch (...) {
                modules[worker] = nullptr;
                throw;
            }
        },
        parallel.spillFolder, BiggestFirst(tables),
        [&out](std::string_view line) { return out.tally(line); });
    std::size_t next = 0;
    WriteScriptLines(insertList, names, out, InsertTexts, progress, options,
                     [&](const ResolvedTable&, BatchedLines&) {
                         if (next == tables.size()) {
                             std::rethrow_exception(unresolved);
                         }
                         // Each block ends its own batch; it goes to `out` as made.
                         blocks.write(next++, out, [&] { progress.processPendingMessages(); });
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
