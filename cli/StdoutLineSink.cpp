/*
 * Gathers lines in a buffer and hands them to the descriptor in large pieces, through a compressor
 * when one was made. append() fills the buffer and flush() empties it by way of writeAll(), while
 * appendStored() can go round it. finish() has to come last: it ends the compressed stream, and
 * lines still buffered without it or a flush are not written.
 */
#include "StdoutLineSink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "FileRangeCopy.h"
#include "LineFile.h"

namespace ds::cli {

namespace {

// Compared after a whole line is added, so a piece may be longer: 65,530 bytes held and a line of
// 10 make 65,542.
constexpr std::size_t FlushSize = std::size_t{1} << 16;

}  // namespace

StdoutLineSink::StdoutLineSink(std::function<void()> closed, int fd, CompressionSetting compression)
    : closed_(std::move(closed)), fd_(fd) {
    if (compression.method != Compression::None) {
        compressor_ = MakeCompressor(compression);
    }
}

void StdoutLineSink::append(std::string_view line) {
    buffer_.append(line);
    buffer_.append("\r\n");
    lineBytes_ += line.size() + 2;
    if (buffer_.size() >= FlushSize) {
        flush();
    }
}

void StdoutLineSink::appendStored(const StoredLines& lines) {
    if (compressor_) {
        // replay() brings the lines back through append(), which counts their bytes, so nothing is
        // added to lineBytes_ here.
        lines.replay(*this);
        return;
    }
    // The stored bytes go straight to the descriptor, so lines buffered earlier must leave first
    // to keep their order.
    flush();
    if (!CopyFileRange(lines.fd, lines.offset, lines.size, fd_)) {
        const int error = errno;
        if (error == EPIPE && closed_) {
            closed_();
        }
        throw FileError("Stream write error", error);
    }
    lineBytes_ += lines.size;
    writtenBytes_ += lines.size;
}

void StdoutLineSink::flush() {
    if (compressor_) {
        compressed_.clear();
        compressor_->compress(buffer_, compressed_);
        writeAll(compressed_.data(), compressed_.size());
    } else {
        writeAll(buffer_.data(), buffer_.size());
    }
    buffer_.clear();
}

void StdoutLineSink::finish() {
    flush();
    if (compressor_) {
        compressed_.clear();
        compressor_->finish(compressed_);
        writeAll(compressed_.data(), compressed_.size());
        compressor_.reset();
    }
}

void StdoutLineSink::flushQuietly() noexcept {
    try {
        flush();
    } catch (...) {
        buffer_.clear();
    }
}

void StdoutLineSink::writeAll(const char* data, std::size_t size) {
    // write() may take fewer bytes than asked, so the rest is offered again from where it stopped.
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == EPIPE && closed_) {
                closed_();
            }
            throw FileError("Stream write error", error);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        writtenBytes_ += static_cast<std::uint64_t>(written);
    }
}

}  // namespace ds::cli
