// The two script export commands of the main window: the insert script from the insert-order
// list and the delete script from the delete-order list.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataModule.h"
#include "LineSink.h"
#include "MessageSink.h"
#include "ProgressSink.h"
#include "ScriptOptions.h"
#include "TableNameResolver.h"

namespace ds {

// The failure messages of the two commands.
inline constexpr std::string_view InsertScriptFailedMessage = "导出数据到脚本文件失败";
inline constexpr std::string_view DeleteScriptFailedMessage = "导出删除脚本到脚本文件失败";

// Asks the user for the script file (the window's save dialog).
class ScriptFileChooser {
public:
    virtual ~ScriptFileChooser() = default;
    // The chosen file's full path, used exactly as given; nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> chooseFile(
        const std::filesystem::path& initialDirectory) = 0;
};

// Writes the insert script: for each table name of `insertList` (separator lines skipped), the
// block of BuildInsertScript, streamed into the chosen file, which appears or changes only once
// the last table is written. The names are resolved with one TableNameResolver for the run (one
// catalogue query, sent at the first name, which also gives the columns of every table, so that
// each table costs only its all-rows query); a name that tables of several schemas share fails
// the run. Shows its progress per line and reports the outcome in the information box; a failure
// leaves the chosen file as it was. `options` shapes the script (ScriptOptions.h); the defaults
// give the window's script. Throws only CommandStopped, when the user stopped the run (the
// progress sink threw it, or asked for the stop that made the run fail): the file is then left
// as it was and no box is shown.
void ExportInsertScript(const std::vector<std::string>& insertList, DataModule& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory,
                        const ScriptOptions& options = {});

// Writes the delete script: "delete from [name]" (the name's QualifiedName) for each table name
// of `deleteList`, in list order, separator lines skipped; otherwise as ExportInsertScript. A
// failure of the catalogue query fails the run. Of `options`, the batches, the trigger lines
// around each delete line and the constraint lines apply.
void ExportDeleteScript(const std::vector<std::string>& deleteList, DataModule& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory,
                        const ScriptOptions& options = {});

// The lines of the two scripts, appended to `out` as they are made, with the progress text per
// source line (no show, hide or message box). Failures reach the caller, a database failure
// while a table's rows were read naming that table (TableError); the lines before them stay in
// `out`. `options` must pass ScriptOptionsProblem.
void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options = {});
// The same with the command's resolver (one that reads NamesAndColumns spares each table its two
// catalogue queries), for a command that resolved the names of its list with it already.
void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            TableNameResolver& names, LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options = {});

// Several tables read at once, for the command line; the window keeps one connection.
struct ParallelReading {
    // Tables read at once, each over a connection of its own; 1 reads them one after another.
    std::size_t jobs = 1;
    // A data module for each further connection, connected as `dm` is, owned by the caller
    // and alive until the call returns. Called on the thread of each further job as it takes
    // its first table, and again for a job's next table after one of its tables failed, by
    // one job at a time; may throw, which fails that table (and the run at its turn, as a
    // failing table does).
    std::function<DataModule&()> openModule;
    // Where a table's block finished ahead of its turn waits (in a temporary file that nothing
    // else sees and that vanishes with the run).
    std::filesystem::path spillFolder;
    // Makes the statements running on every connection of the run fail at once (SQLCancel);
    // called from any thread when a table fails, or the run stops before its end, so that the
    // run waits for no other connection (a table stalled on the server). May be empty.
    std::function<void()> cancelStatements;
};

// A script split into files of its own (the command line's --split): each table's block goes to a
// sink of its own, and the main lines get, where the block stands, the line that reads it back
// (sqlcmd's ":r FILE"). The main lines with each such line replaced by its block's lines are the
// lines of the script as one file, byte for byte.
struct ScriptFiles {
    // The sink of the block of the `index`-th table of the list (from 0, separator lines not
    // counted), called once per table on the thread that makes the block, before its first
    // line. The sink stays the caller's and alive until `finish` for that index.
    std::function<LineSink&(std::size_t index, const ResolvedTable& table)> open;
    // The block of that table is complete; called on the same thread. May throw.
    std::function<void(std::size_t index)> finish;
    // The line that stands for the block in the main lines, called in list order.
    std::function<std::string(std::size_t index, const ResolvedTable& table)> includeLine;
};

// The lines of WriteInsertScriptLines, byte for byte and in the same order, with up to
// `parallel.jobs` tables read at once (`dm` reads too), the tables with the most rows (by the
// catalogue's estimate) begun first. Each table's block goes to `out` whole, in list order,
// straight as it is made when its turn has come, else from its temporary file once its turn
// comes (LineSink::appendStored), so memory does not grow with the tables. The progress text is set
// for each source line at its turn, and processPendingMessages() is called while the run waits for
// a table (it may throw to stop the run; every thread then stops). A failing table fails the
// run at once: the other connections' statements are cancelled (cancelStatements), the blocks
// complete by then are written in their order, and the first failure is thrown, naming its
// table (TableError).
// With `files`, each table's block goes to its own sink, straight from the thread that makes it.
void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options,
                            const ParallelReading& parallel);
void WriteInsertScriptLines(const std::vector<std::string>& insertList, DataModule& dm,
                            TableNameResolver& names, LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options, const ParallelReading& parallel,
                            const ScriptFiles* files = nullptr);

// The lines of either script with each table's block in a sink of its own (ScriptFiles), read
// one table after another.
void WriteInsertScriptFiles(const std::vector<std::string>& insertList, DataModule& dm,
                            TableNameResolver& names, LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options, const ScriptFiles& files);
void WriteDeleteScriptFiles(const std::vector<std::string>& deleteList, TableNameResolver& names,
                            LineSink& out, ProgressSink& progress, const ScriptOptions& options,
                            const ScriptFiles& files);

void WriteDeleteScriptLines(const std::vector<std::string>& deleteList, DataModule& dm,
                            LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options = {});
void WriteDeleteScriptLines(const std::vector<std::string>& deleteList, TableNameResolver& names,
                            LineSink& out, ProgressSink& progress,
                            const ScriptOptions& options = {});

}  // namespace ds
