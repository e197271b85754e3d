// The benchmark's yardstick: the same rows in an SQLite file, and the time that the sqlite3
// shell takes to dump that file as SQL text.
#pragma once

#include <cstdint>
#include <filesystem>

namespace ds::bench {

// Creates `file` with the table OrderLines holding rows 0 .. rowCount-1 of FillGeneratedRow,
// written with one prepared INSERT inside one transaction. Throws std::runtime_error with SQLite's
// message.
void WriteSqliteCopy(const std::filesystem::path& file, std::uint64_t rowCount);

struct DumpRun {
    double seconds = 0;        // wall time of the whole sqlite3 process
    double processor = 0;      // its processor time, user and system
    std::uintmax_t bytes = 0;  // size of the dump
};

// Runs `sqlite3 -batch -init /dev/null <database> .dump` with its output written to `output`
// (so that no start-up file of the user's is read) and times it. Throws std::runtime_error when
// the program cannot be started or does not succeed.
DumpRun TimeSqliteDump(const std::filesystem::path& database, const std::filesystem::path& output);

}  // namespace ds::bench
