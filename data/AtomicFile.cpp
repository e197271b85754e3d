#include "AtomicFile.h"

#include <fcntl.h>  // also sync_file_range
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "PosixFile.h"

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

// Asks the kernel to start putting the bytes just written on disk, without waiting, so that the
// disk works while the next lines are made and the fsync of commit has only the tail left. Only
// a hint: commit's fsync still decides, so a refusal is ignored.
void StartWriteback(int fd, std::size_t offset, std::size_t size) noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
    if (size != 0) {
        (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                                SYNC_FILE_RANGE_WRITE);
    }
#else
    (void)fd;
    (void)offset;
    (void)size;
#endif
}

}  // namespace

// A thread that writes one handed-over buffer at a time at the end of the file. The buffer
// stays the caller's and untouched until the next hand-over or finish() returns.
class AtomicLineFile::WriteBehind {
public:
    WriteBehind(int fd, std::size_t offset) : fd_(fd), offset_(offset) {
        thread_ = std::thread([this] { run(); });
    }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    // Lets a write in progress end, drops one not yet begun, and stops the thread.
    ~WriteBehind() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Waits until the previous buffer is written, then hands over `data`. False when a write
    // has failed; nothing is handed over then.
    bool write(const char* data, std::size_t size) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_ == nullptr; });
        if (failed_) {
            return false;
        }
        pending_ = data;
        size_ = size;
        changed_.notify_all();
        return true;
    }

    // The errno value of the failed write, 0 while none failed.
    int error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

    // Waits until every buffer handed over is written: the file's size then, or nullopt when a
    // write failed.
    std::optional<std::size_t> finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_ == nullptr; });
        if (failed_) {
            return std::nullopt;
        }
        return offset_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ != nullptr || stopping_; });
            if (stopping_) {
                return;
            }
            const char* const data = pending_;
            const std::size_t size = size_;
            const std::size_t offset = offset_;
            lock.unlock();
            const bool written = WriteFully(fd_, data, size);
            const int error = written ? 0 : errno;
            if (written) {
                StartWriteback(fd_, offset, size);
            }
            lock.lock();
            if (written) {
                offset_ += size;
            } else {
                failed_ = true;
                error_ = error;
            }
            pending_ = nullptr;
            changed_.notify_all();
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* pending_ = nullptr;  // handed over and not yet written
    std::size_t size_ = 0;
    std::size_t offset_;  // bytes in the file
    bool failed_ = false;
    int error_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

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
        const int reason = errno;
        temporary_.clear();
        finished_ = true;
        throw FileError("Cannot create file " + target_.string(), reason);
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
        finishWrites();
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
    finishWrites();
    writer_.reset();
    const std::size_t size = used_;
    used_ = 0;
    writeAll(buffer_.get(), size);
    if (::fsync(fd_) != 0) {
        fail("Stream write error", errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail("Stream write error", errno);
    }
    if (std::rename(temporary_.c_str(), resolved_.c_str()) != 0) {
        fail("Cannot create file " + target_.string(), errno);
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

// Writes on this thread; only while no buffer is with the writer.
void AtomicLineFile::writeAll(const char* data, std::size_t size) {
    if (!WriteFully(fd_, data, size)) {
        fail("Stream write error", errno);
    }
    written_ += size;
}

// Hands the full buffer to the writer and goes on with the spare one. The writer starts with
// the first full buffer; where no thread can be started, the buffer is written here.
void AtomicLineFile::flushBuffer() {
    if (used_ == 0) {
        return;
    }
    if (!writer_) {
        try {
            spare_ = std::make_unique_for_overwrite<char[]>(BufferSize);
            writer_ = std::make_unique<WriteBehind>(fd_, written_);
        } catch (const std::system_error&) {
            const std::size_t size = used_;
            used_ = 0;
            writeAll(buffer_.get(), size);
            StartWriteback(fd_, written_ - size, size);
            return;
        }
    }
    if (!writer_->write(buffer_.get(), used_)) {
        fail("Stream write error", writer_->error());
    }
    std::swap(buffer_, spare_);
    used_ = 0;
}

// Waits until the writer has written everything handed to it, so that this thread may write.
void AtomicLineFile::finishWrites() {
    if (!writer_) {
        return;
    }
    const std::optional<std::size_t> size = writer_->finish();
    if (!size) {
        fail("Stream write error", writer_->error());
    }
    written_ = *size;
}

void AtomicLineFile::fail(const std::string& message, int systemError) {
    discard();
    throw FileError(message, systemError);
}

void AtomicLineFile::discard() noexcept {
    writer_.reset();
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
