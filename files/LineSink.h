// Where generated script lines go: a list in memory, or a file written as they come.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

class LineSink;

// Lines kept in a file in the form that script files and standard output hold them, the bytes
// of each line followed by CR LF, handed on whole (LineSink::appendStored).
struct StoredLines {
    int fd = -1;               // the file that holds them, read by position
    std::uint64_t offset = 0;  // where the first line starts
    std::uint64_t size = 0;    // their bytes, line ends included
    std::uint64_t tally = 0;   // the sum of LineSink::tally of the lines
    // Appends the lines to `out` one by one, as they were given (a line may hold CR LF itself).
    std::function<void(LineSink& out)> replay;
};

class LineSink {
public:
    virtual ~LineSink() = default;
    // Appends one line (without its line break). Throws on a write failure.
    virtual void append(std::string_view line) = 0;

    // What this sink counts of a line (a progress view: the rows of an INSERT line), for lines
    // that reach it stored (appendStored), whose tally their maker sums beforehand; may be
    // called from any thread. 0 here.
    virtual std::uint64_t tally(std::string_view line) const {
        (void)line;
        return 0;
    }
    // Appends stored lines as append() would append each of them: here one by one; a sink that
    // writes them to a file or a pipe takes their bytes whole. Throws as append().
    virtual void appendStored(const StoredLines& lines) { lines.replay(*this); }
};

class VectorLineSink final : public LineSink {
public:
    void append(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

}  // namespace ds
