#include "StdoutLineSink.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "FileRangeCopy.h"
#include "LineFile.h"

namespace ds::cli {

namespace {

constexpr std::size_t FlushSize = std::size_t{1} << 16;

}  // namespace

void StdoutLineSink::append(std::string_view line) {
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() >= FlushSize) {
        flush();
    }
}

void StdoutLineSink::appendStored(const StoredLines& lines) {
    flush();
    if (!CopyFileRange(lines.fd, lines.offset, lines.size, fd_)) {
        const int error = errno;
        if (error == EPIPE && closed_) {
            closed_();
        }
        throw FileError("Stream write error", error);
    }
}

void StdoutLineSink::flush() {
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void StdoutLineSink::flushQuietly() noexcept {
    try {
        flush();
    } catch (...) {
        buffer_.clear();
    }
}

void StdoutLineSink::writeAll(const char* data, std::size_t size) {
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
    }
}

}  // namespace ds::cli
