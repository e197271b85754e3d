// --split DIR: a script written as a folder, each table's block in a file of its own,
// NNNN_schema.name.sql (NNNN its place in the list, from 0001), and load.sql, which holds the
// script's other lines and, where each block stands, the line ":r NNNN_schema.name.sql" with
// which sqlcmd and go-sqlcmd read the file in (run from DIR, as they read :r files from the
// current folder). The folder appears, or replaces one written so before, only once every file
// is complete (AtomicFolder).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "AtomicFolder.h"
#include "ScriptExport.h"
#include "ScriptProgress.h"

namespace ds::cli {

inline constexpr const char* SplitLoadFileName = "load.sql";

// The file name of the `index`-th table (from 0) of `count`: the number with at least four
// digits, the schema (dbo where the table names none) and the name, every character but ASCII
// letters, digits, "-", "_" and those beyond ASCII written "_", so that the name is safe in a
// :r line and on every file system.
std::string SplitFileName(std::size_t index, std::size_t count, const ResolvedTable& table);

// Whether `name` is one that a split folder holds (load.sql, or a number, "_" and ".sql").
bool IsSplitFileName(const std::string& name);

class SplitScript {
public:
    // `tables`: the number of tables of the script; `severalRowsPerInsert` when an INSERT may
    // carry more than one row. Throws FileError when the folder cannot be had (AtomicFolder).
    SplitScript(const std::filesystem::path& folder, std::size_t tables, bool severalRowsPerInsert);
    ~SplitScript();

    // The lines of load.sql.
    LineSink& main() { return *load_; }
    // The hooks of the script's functions. With `progress`, each block's lines are shown to it
    // before they are written (for blocks made on the progress's thread only).
    ScriptFiles files(ScriptProgress* progress = nullptr);

    // Rows of the INSERT lines written to each table's file so far, on any thread.
    std::uint64_t rowsWritten(std::size_t index) const;

    // The folder the files are written in until the commit.
    const std::filesystem::path& temporaryPath() const { return folder_.path(); }

    // Writes load.sql and puts the folder in place. Throws FileError.
    void commit();

    // The script's bytes (line ends included) and the files written.
    std::uint64_t bytes() const;
    std::size_t fileCount() const { return tableCount_ + 1; }

private:
    class TableFile;

    AtomicFolder folder_;
    std::size_t tableCount_;
    bool severalRowsPerInsert_;
    std::unique_ptr<AtomicLineFile> load_;
    std::vector<std::unique_ptr<TableFile>> files_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> rows_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> bytes_;
};

}  // namespace ds::cli
