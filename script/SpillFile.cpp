#include "SpillFile.h"

#include <cstring>
#include <vector>

#include "FileCalls.h"
#include "LineFile.h"
#include "SystemError.h"
#include "Utf8Path.h"

namespace ds {

namespace {

constexpr std::size_t BufferBytes = 256 * 1024;
constexpr std::size_t LengthBytes = 4;

// The length before a line.
std::size_t LengthAt(const char* bytes) {
    return static_cast<unsigned char>(bytes[0]) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[2])) << 16 |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

}  // namespace

SpillFile::SpillFile(const std::filesystem::path& folder)
    : folder_(folder), fd_(CreateUnnamedFile(folder)) {
    if (!fd_.valid()) {
        throw FileError("Cannot create a temporary file in " + PathToUtf8(folder),
                        LastSystemError());
    }
    buffer_.reserve(BufferBytes);
}

void SpillFile::append(std::string_view line) {
    // Each line is its length (4 bytes, little endian) and its bytes, so that a line may hold
    // any byte, line breaks included.
    const auto length = static_cast<std::uint32_t>(line.size());
    if (line.size() != length) {
        throw FileError::withReason("Cannot write a temporary file in " + PathToUtf8(folder_),
                                    "a line longer than 4 GiB");
    }
    const char prefix[LengthBytes] = {static_cast<char>(length), static_cast<char>(length >> 8),
                                      static_cast<char>(length >> 16),
                                      static_cast<char>(length >> 24)};
    buffer_.append(prefix, LengthBytes);
    buffer_.append(line);
    if (buffer_.size() >= BufferBytes) {
        flush();
    }
}

void SpillFile::flush() {
    if (buffer_.empty()) {
        return;
    }
    const std::uint64_t start = written_;
    std::string_view rest = buffer_;
    while (!rest.empty()) {
        const ssize_t put = file_calls::WriteAt(fd_.get(), rest.data(), rest.size(), written_);
        if (put <= 0) {
            const int error = put < 0 ? LastSystemError() : InputOutputError();
            // What was written of the buffer holds no whole line to read back.
            written_ = start;
            buffer_.clear();
            throw FileError("Cannot write a temporary file in " + PathToUtf8(folder_), error);
        }
        written_ += static_cast<std::uint64_t>(put);
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
    buffer_.clear();
}

void SpillFile::clear() {
    buffer_.clear();
    written_ = 0;
}

void SpillFile::replay(std::uint64_t from, std::uint64_t to, LineSink& out) const {
    std::vector<char> chunk(BufferBytes);
    std::string line;
    std::size_t lineNeeds = 0;  // bytes of `line` still to come; 0 while reading a length
    char length[LengthBytes];
    std::size_t lengthHas = 0;
    std::uint64_t at = from;
    while (at < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - at));
        const ssize_t got = file_calls::ReadAt(fd_.get(), chunk.data(), want, at);
        if (got < 0) {
            throw FileError("Cannot read a temporary file in " + PathToUtf8(folder_),
                            LastSystemError());
        }
        if (got == 0) {
            throw FileError::withReason("Cannot read a temporary file in " + PathToUtf8(folder_),
                                        "the file ends before the lines written to it");
        }
        at += static_cast<std::uint64_t>(got);
        std::string_view data(chunk.data(), static_cast<std::size_t>(got));
        while (!data.empty()) {
            // A line whole in the chunk goes out from there.
            if (lineNeeds == 0 && lengthHas == 0 && data.size() >= LengthBytes) {
                const std::size_t size = LengthAt(data.data());
                if (data.size() - LengthBytes >= size) {
                    out.append(data.substr(LengthBytes, size));
                    data.remove_prefix(LengthBytes + size);
                    continue;
                }
            }
            if (lineNeeds == 0 && lengthHas < LengthBytes) {
                const std::size_t take = std::min(LengthBytes - lengthHas, data.size());
                std::memcpy(length + lengthHas, data.data(), take);
                lengthHas += take;
                data.remove_prefix(take);
                if (lengthHas < LengthBytes) {
                    break;
                }
                lineNeeds = LengthAt(length);
                line.clear();
                if (lineNeeds == 0) {
                    out.append(line);
                    lengthHas = 0;
                    continue;
                }
            }
            const std::size_t take = std::min(lineNeeds, data.size());
            line.append(data.data(), take);
            data.remove_prefix(take);
            lineNeeds -= take;
            if (lineNeeds == 0) {
                out.append(line);
                lengthHas = 0;
            }
        }
    }
}

}  // namespace ds
