#include "SpillFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "LineFile.h"

namespace ds {

namespace {

constexpr std::size_t BufferBytes = 256 * 1024;
constexpr std::size_t LengthBytes = 4;
constexpr std::string_view LineEnd = "\r\n";

// An unnamed file where the file system can make one, else a named one removed at once.
int CreateUnnamed(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    std::string pattern = (folder / ".datascript-spill-XXXXXX").string();
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(pattern.c_str());
    }
    return named;
}

UniqueFd Create(const std::filesystem::path& folder) {
    UniqueFd fd(CreateUnnamed(folder));
    if (!fd.valid()) {
        throw FileError("Cannot create file " + folder.string(), errno);
    }
    return fd;
}

void WriteAt(int fd, std::string_view bytes, std::uint64_t at) {
    while (!bytes.empty()) {
        const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            throw FileError("Stream write error", put < 0 ? errno : EIO);
        }
        at += static_cast<std::uint64_t>(put);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Reads a file from a position on, in pieces of a buffer's size.
class Reader {
public:
    Reader(int fd, std::uint64_t at, std::size_t bufferBytes)
        : fd_(fd),
          at_(at),
          buffer_(std::make_unique_for_overwrite<char[]>(bufferBytes)),
          capacity_(bufferBytes) {}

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
        for (;;) {
            const ssize_t got = ::pread(fd_, buffer_.get(), capacity_, static_cast<off_t>(at_));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                throw FileError("Stream write error", got < 0 ? errno : EIO);
            }
            at_ += static_cast<std::uint64_t>(got);
            next_ = 0;
            end_ = static_cast<std::size_t>(got);
            return;
        }
    }

    int fd_;
    std::uint64_t at_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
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
    : fd_(Create(folder)), lengths_(Create(folder)) {
    buffer_.reserve(BufferBytes);
}

void SpillFile::append(std::string_view line, std::uint64_t tally) {
    const auto length = static_cast<std::uint32_t>(line.size());
    if (line.size() != length) {
        throw FileError("Stream write error");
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
    WriteAt(fd_.get(), buffer_, written_.bytes);
    WriteAt(lengths_.get(), lengthBuffer_, written_.lines * LengthBytes);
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
    (void)::ftruncate(fd_.get(), 0);
    (void)::ftruncate(lengths_.get(), 0);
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
    Reader bytes(fd_.get(), from.bytes, BufferBytes);
    Reader lengths(lengths_.get(), from.lines * LengthBytes, 16 * 1024);
    std::string line;
    std::string length;
    std::string end;
    for (std::uint64_t i = from.lines; i < to.lines; ++i) {
        out.append(bytes.take(LengthAt(lengths.take(LengthBytes, length)), line));
        bytes.take(LineEnd.size(), end);
    }
}

}  // namespace ds
