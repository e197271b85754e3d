// Standard output as the destination of lines: each line followed by CR LF, as the window's
// files hold them, written in large pieces, compressed first where asked (gzip, zstd).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Compression.h"
#include "LineSink.h"

namespace ds::cli {

class StdoutLineSink final : public LineSink {
public:
    // `closed` is called when the reader has gone (EPIPE: a pipe whose reader ended, such as
    // head); it may throw to end the run as a signal does.
    explicit StdoutLineSink(std::function<void()> closed = {}, int fd = 1,
                            CompressionSetting compression = {});
    StdoutLineSink(const StdoutLineSink&) = delete;
    StdoutLineSink& operator=(const StdoutLineSink&) = delete;

    // Throws FileError "Stream write error" (its errno kept) when standard output refuses bytes,
    // after calling `closed` for a closed pipe.
    void append(std::string_view line) override;
    // Writes what is buffered, then the stored lines' bytes as they are, copied in the kernel
    // (spliced into a pipe); when compressing, appends them one by one. Throws as append().
    void appendStored(const StoredLines& lines) override;
    // Writes what is buffered. Throws as append().
    void flush();
    // Writes what is buffered and, when compressing, the end of the stream. Throws as append().
    void finish();
    // Writes what is buffered after a failure of the run, which is what is reported: a write
    // that fails too is passed over. A compressed stream is not ended: what it holds stays cut.
    void flushQuietly() noexcept;

    // The bytes of the lines appended so far, line ends included, and those written out.
    std::uint64_t lineBytes() const { return lineBytes_; }
    std::uint64_t writtenBytes() const { return writtenBytes_; }

private:
    void writeAll(const char* data, std::size_t size);

    std::function<void()> closed_;
    int fd_;
    std::string buffer_;
    std::unique_ptr<Compressor> compressor_;
    std::string compressed_;
    std::uint64_t lineBytes_ = 0;
    std::uint64_t writtenBytes_ = 0;
};

}  // namespace ds::cli
