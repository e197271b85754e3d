// A temporary file that holds script lines until their turn comes: an unnamed file in a given
// folder (it vanishes with its descriptor, also when the program is killed), written through a
// buffer, whose lines are read back by position ranges while later lines are still appended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "LineSink.h"
#include "PosixFile.h"

namespace ds {

class SpillFile {
public:
    // Creates the file in `folder`. Throws FileError "Cannot create a temporary file in
    // <folder>", its errno kept.
    explicit SpillFile(const std::filesystem::path& folder);
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Appends one line. Throws FileError "Cannot write a temporary file in <folder>" (its errno
    // kept: ENOSPC for a full folder) when the buffer cannot be written.
    void append(std::string_view line);
    // Writes what is buffered, so that every line appended so far can be read back. Throws as
    // append does; the lines that were not written are dropped then, so that end() stays the end
    // of what the file holds.
    void flush();
    // The position after the last line appended (buffered lines included).
    std::uint64_t end() const { return written_ + buffer_.size(); }
    // Starts again at the front: the lines appended so far are no longer needed.
    void clear();

    // Appends to `out`, in order, the lines stored between positions `from` and `to` (both
    // ends of lines, and flushed). Throws FileError "Cannot read a temporary file in <folder>"
    // when reading fails (its errno kept) or the file ends early, and whatever `out` throws.
    void replay(std::uint64_t from, std::uint64_t to, LineSink& out) const;

private:
    std::filesystem::path folder_;
    UniqueFd fd_;
    std::uint64_t written_ = 0;  // bytes in the file
    std::string buffer_;
};

}  // namespace ds
