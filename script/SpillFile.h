// A temporary file that holds script lines until their turn comes: an unnamed file in a given
// folder (it vanishes with its descriptor, also when the program is killed), written through a
// buffer, in the very form of the script (each line followed by CR LF), so that a range of its
// lines can be copied into the script by the kernel while later lines are still appended. A
// second such file keeps the length of every line, so that the lines can be read back one by one
// as they were given, whatever bytes they hold.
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
    // A place in the file: after so many bytes and lines, whose tallies sum to `tally`.
    struct Mark {
        std::uint64_t bytes = 0;
        std::uint64_t lines = 0;
        std::uint64_t tally = 0;
        bool operator==(const Mark&) const = default;
    };

    // Creates the files in `folder`. Throws FileError "Cannot create a temporary file in
    // <folder>", its system error kept.
    explicit SpillFile(const std::filesystem::path& folder);
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Appends one line, whose LineSink::tally is `tally`. Throws FileError "Cannot write a
    // temporary file in <folder>" (its system error kept: ENOSPC for a full folder) when the
    // buffer cannot be written.
    void append(std::string_view line, std::uint64_t tally = 0);
    // Writes what is buffered, so that every line appended so far can be read back. Throws as
    // append does; the lines that were not written are dropped then, so that end() stays the end
    // of what the files hold.
    void flush();
    // The place after the last line appended (buffered lines included).
    Mark end() const;
    // Starts again at the front: the lines appended so far are no longer needed.
    void clear();
    // The same, and the files' space given back to the system now (their pages freed on this
    // thread, not on the one that closes them). Failures are passed over.
    void release() noexcept;

    // The lines stored between `from` and `to` (both ends of lines, and flushed), to hand on
    // with LineSink::appendStored while this file lives; their replay throws FileError "Cannot
    // read a temporary file in <folder>" when reading fails (its system error kept) or the file
    // ends early, and whatever the sink throws.
    StoredLines stored(const Mark& from, const Mark& to) const;

private:
    void replay(const Mark& from, const Mark& to, LineSink& out) const;

    std::filesystem::path folder_;
    UniqueFd fd_;       // the lines, each followed by CR LF
    UniqueFd lengths_;  // each line's length: 4 bytes, little endian
    Mark written_;      // what is in the files
    std::string buffer_;
    std::string lengthBuffer_;
    std::uint64_t bufferedLines_ = 0;
    std::uint64_t bufferedTally_ = 0;
};

}  // namespace ds
