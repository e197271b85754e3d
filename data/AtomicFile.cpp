#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace ds {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;
constexpr std::size_t MaxNameInTemporary = 200;  // keeps the temporary name within NAME_MAX

// The file that is actually replaced: a symbolic link is followed, so that the link survives.
std::filesystem::path ResolvedTarget(const std::filesystem::path& target) {
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        auto resolved = std::filesystem::weakly_canonical(target, error);
        if (!error) {
            return resolved;
        }
    }
    return target;
}

std::string RandomSuffix() {
    static constexpr char Digits[] = "0123456789abcdef";
    std::random_device device;
    std::string suffix;
    for (int i = 0; i < 3; ++i) {
        unsigned value = device();
        for (int j = 0; j < 4; ++j) {
            suffix.push_back(Digits[value & 0xF]);
            value >>= 4;
        }
    }
    return suffix;
}

}  // namespace

AtomicLineFile::AtomicLineFile(std::filesystem::path target)
    : target_(std::move(target)), resolved_(ResolvedTarget(target_)) {
    std::filesystem::path folder = resolved_.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string name = resolved_.filename().string().substr(0, MaxNameInTemporary);

    // O_EXCL with 0666 gives the permissions an ordinary new file gets under the umask.
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
        temporary_ = folder / ("." + name + "." + RandomSuffix());
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        temporary_.clear();
        finished_ = true;
        throw FileError("Cannot create file " + target_.string());
    }
    struct stat existing {};
    if (::stat(resolved_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        (void)::fchmod(fd_, existing.st_mode & 0777);
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(BufferSize);
}

AtomicLineFile::~AtomicLineFile() {
    discard();
}

void AtomicLineFile::append(std::string_view line) {
    if (finished_) {
        throw FileError("Stream write error");
    }
    const std::size_t needed = line.size() + 2;
    if (BufferSize - used_ < needed) {
        flushBuffer();
    }
    if (needed > BufferSize) {
        writeAll(line.data(), line.size());
        writeAll("\r\n", 2);
        return;
    }
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
}

void AtomicLineFile::commit() {
    if (finished_) {
        throw FileError("Stream write error");
    }
    flushBuffer();
    if (::fsync(fd_) != 0) {
        fail("Stream write error");
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail("Stream write error");
    }
    if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0) {
        fail("Cannot create file " + target_.string());
    }
    finished_ = true;

    // Makes the rename itself durable; the target is already replaced, so a failure here is
    // not one of the file's.
    std::filesystem::path folder = resolved_.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

void AtomicLineFile::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fail("Stream write error");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicLineFile::flushBuffer() {
    const std::size_t size = used_;
    used_ = 0;
    writeAll(buffer_.get(), size);
}

void AtomicLineFile::fail(const std::string& message) {
    discard();
    throw FileError(message);
}

void AtomicLineFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!finished_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
    finished_ = true;
}

}  // namespace ds
