// Standard output as the destination of lines: each line followed by CR LF, as the window's
// files hold them, written in large pieces.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "LineSink.h"

namespace ds::cli {

class StdoutLineSink final : public LineSink {
public:
    // `closed` is called when the reader has gone (EPIPE: a pipe whose reader ended, such as
    // head); it may throw to end the run as a signal does.
    explicit StdoutLineSink(std::function<void()> closed = {}, int fd = 1)
        : closed_(std::move(closed)), fd_(fd) {}
    StdoutLineSink(const StdoutLineSink&) = delete;
    StdoutLineSink& operator=(const StdoutLineSink&) = delete;

    // Throws FileError "Stream write error" (its errno kept) when standard output refuses bytes,
    // after calling `closed` for a closed pipe.
    void append(std::string_view line) override;
    // Writes what is buffered, then the stored lines' bytes as they are, copied in the kernel
    // (spliced into a pipe). Throws as append().
    void appendStored(const StoredLines& lines) override;
    // Writes what is buffered. Throws as append().
    void flush();
    // The same after a failure of the run, which is what is reported: a write that fails too
    // is passed over.
    void flushQuietly() noexcept;

private:
    void writeAll(const char* data, std::size_t size);

    std::function<void()> closed_;
    int fd_;
    std::string buffer_;
};

}  // namespace ds::cli
