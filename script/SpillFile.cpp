#include "SpillFile.h"

#include <algorithm>
#include <memory>

#include "FileCalls.h"
#include "LineFile.h"
#include "SystemError.h"
#include "Utf8Path.h"

namespace ds {

namespace {

constexpr std::size_t BufferBytes = 256 * 1024;
constexpr std::size_t LengthBytes = 4;
constexpr std::string_view LineEnd = "\r\n";

UniqueFd Create(const std::filesystem::path& folder) {
    UniqueFd fd(CreateUnnamedFile(folder));
    if (!fd.valid()) {
        throw FileError("Cannot create a temporary file in " + PathToUtf8(folder),
                        LastSystemError());
    }
    return fd;
}

// Writes all of `bytes` at `at`; false, with the system's error, when a write fails.
bool WriteAllAt(int fd, std::string_view bytes, std::uint64_t at, int& error) {
    while (!bytes.empty()) {
        const ssize_t put = file_calls::WriteAt(fd, bytes.data(), bytes.size(), at);
        if (put <= 0) {
            error = put < 0 ? LastSystemError() : InputOutputError();
            return false;
        }
        at += static_cast<std::uint64_t>(put);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Reads a file from a position on, in pieces of a buffer's size.
class Reader {
public:
    Reader(int fd, std::uint64_t at, std::size_t bufferBytes, const std::filesystem::path& folder)
        : fd_(fd),
          at_(at),
          buffer_(std::make_unique_for_overwrite<char[]>(bufferBytes)),
          capacity_(bufferBytes),
          folder_(folder) {}

    // The next `size` bytes: a view into the buffer when they lie in it, else gathered in
    // `room`.
    std::string_view take(std::size_t size, std::string& room) {
        if (end_ - next_ >= size) {
            const std::string_view bytes(buffer_.get() + next_, size);
            next_ += size;
            return bytes;
        }
        room.clear();
        while (room.size() < size) {
            if (next_ == end_) {
                fill();
            }
            const std::size_t part = std::min(size - room.size(), end_ - next_);
            room.append(buffer_.get() + next_, part);
            next_ += part;
        }
        return room;
    }

private:
    void fill() {
        const ssize_t got = file_calls::ReadAt(fd_, buffer_.get(), capacity_, at_);
        if (got < 0) {
            throw FileError("Cannot read a temporary file in " + PathToUtf8(folder_),
                            LastSystemError());
        }
        if (got == 0) {
            throw FileError::withReason("Cannot read a temporary file in " + PathToUtf8(folder_),
                                        "the file ends before the lines written to it");
        }
        at_ += static_cast<std::uint64_t>(got);
        next_ = 0;
        end_ = static_cast<std::size_t>(got);
    }

    int fd_;
    std::uint64_t at_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    const std::filesystem::path& folder_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

std::size_t LengthAt(std::string_view bytes) {
    return static_cast<unsigned char>(bytes[0]) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[2])) << 16 |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

}  // namespace

SpillFile::SpillFile(const std::filesystem::path& folder)
    : folder_(folder), fd_(Create(folder)), lengths_(Create(folder)) {
    buffer_.reserve(BufferBytes);
}

void SpillFile::append(std::string_view line, std::uint64_t tally) {
    const auto length = static_cast<std::uint32_t>(line.size());
    if (line.size() != length) {
        throw FileError::withReason("Cannot write a temporary file in " + PathToUtf8(folder_),
                                    "a line longer than 4 GiB");
    }
    const char prefix[LengthBytes] = {static_cast<char>(length), static_cast<char>(length >> 8),
                                      static_cast<char>(length >> 16),
                                      static_cast<char>(length >> 24)};
    lengthBuffer_.append(prefix, LengthBytes);
    buffer_.append(line);
    buffer_.append(LineEnd);
    ++bufferedLines_;
    bufferedTally_ += tally;
    if (buffer_.size() >= BufferBytes) {
        flush();
    }
}

void SpillFile::flush() {
    if (bufferedLines_ == 0) {
        return;
    }
    int error = 0;
    if (!WriteAllAt(fd_.get(), buffer_, written_.bytes, error) ||
        !WriteAllAt(lengths_.get(), lengthBuffer_, written_.lines * LengthBytes, error)) {
        // What was written of the buffers holds no whole line to read back.
        buffer_.clear();
        lengthBuffer_.clear();
        bufferedLines_ = 0;
        bufferedTally_ = 0;
        throw FileError("Cannot write a temporary file in " + PathToUtf8(folder_), error);
    }
    written_.bytes += buffer_.size();
    written_.lines += bufferedLines_;
    written_.tally += bufferedTally_;
    buffer_.clear();
    lengthBuffer_.clear();
    bufferedLines_ = 0;
    bufferedTally_ = 0;
}

SpillFile::Mark SpillFile::end() const {
    return {written_.bytes + buffer_.size(), written_.lines + bufferedLines_,
            written_.tally + bufferedTally_};
}

void SpillFile::clear() {
    buffer_.clear();
    lengthBuffer_.clear();
    bufferedLines_ = 0;
    bufferedTally_ = 0;
    written_ = Mark{};
}

void SpillFile::release() noexcept {
    clear();
    (void)TruncateFile(fd_.get());
    (void)TruncateFile(lengths_.get());
}

StoredLines SpillFile::stored(const Mark& from, const Mark& to) const {
    StoredLines lines;
    lines.fd = fd_.get();
    lines.offset = from.bytes;
    lines.size = to.bytes - from.bytes;
    lines.tally = to.tally - from.tally;
    lines.replay = [this, from, to](LineSink& out) { replay(from, to, out); };
    return lines;
}

void SpillFile::replay(const Mark& from, const Mark& to, LineSink& out) const {
    Reader bytes(fd_.get(), from.bytes, BufferBytes, folder_);
    Reader lengths(lengths_.get(), from.lines * LengthBytes, 16 * 1024, folder_);
    std::string line;
    std::string length;
    std::string end;
    for (std::uint64_t i = from.lines; i < to.lines; ++i) {
        out.append(bytes.take(LengthAt(lengths.take(LengthBytes, length)), line));
        bytes.take(LineEnd.size(), end);
    }
}

}  // namespace ds
