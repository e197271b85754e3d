#include "AtomicFile.h"

#include <fcntl.h>  // also sync_file_range
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

#include "FileCalls.h"
#include "PosixFile.h"

namespace ds {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;
// The buffer being filled was last read by the write-behind thread; its lines are asked for this
// far ahead of the end.
constexpr std::size_t WriteAheadBytes = 2048;
constexpr std::size_t MaxNameInTemporary = 200;  // keeps the temporary name within NAME_MAX
constexpr std::string_view TemporaryMarker = ".datascript-";
constexpr std::string_view TemporaryEnd = ".tmp";
constexpr std::size_t SuffixDigits = 12;
constexpr int MaxLinks = 40;  // as the kernel allows in one lookup

// The specified message; the reason, the errno value's text or a refusal's own, goes to the
// details.
[[noreturn]] void CannotCreate(const std::filesystem::path& target, int systemError) {
    throw FileError("Cannot create file " + target.string(), systemError);
}
[[noreturn]] void Refuse(const std::filesystem::path& target, const std::string& reason) {
    throw FileError::withReason("Cannot create file " + target.string(),
                                target.string() + " " + reason);
}

// The file that is actually replaced: symbolic links are followed as open() follows them, so
// that the links survive and a dangling link gets its file created.
std::filesystem::path ResolvedTarget(const std::filesystem::path& target) {
    std::filesystem::path path = target;
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            CannotCreate(target, error.value());
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    CannotCreate(target, ELOOP);
}

// Refuses a target that a plain write could not replace either. Gives the existing file's
// status, or nullopt when there is none yet.
std::optional<struct stat> CheckReplaceable(const std::filesystem::path& target,
                                            const std::filesystem::path& resolved) {
    struct stat status {};
    if (::stat(resolved.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        CannotCreate(target, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        Refuse(target, "is a folder");
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(target, "is a device, a pipe or a socket, not a regular file");
    }
    if (::faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0) {
        CannotCreate(target, errno);  // as a plain write would fail: no access
    }
    return status;
}

std::string RandomSuffix() {
    static constexpr char Digits[] = "0123456789abcdef";
    std::random_device device;
    std::string suffix;
    while (suffix.size() < SuffixDigits) {
        unsigned value = device();
        for (int j = 0; j < 4; ++j) {
            suffix.push_back(Digits[value & 0xF]);
            value >>= 4;
        }
    }
    return suffix;
}

// Whether `name` is a temporary file name that begins with `prefix` (dot, target name, marker).
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) ||
        name.size() != prefix.size() + SuffixDigits + TemporaryEnd.size() ||
        !name.ends_with(TemporaryEnd)) {
        return false;
    }
    const std::string_view digits = name.substr(prefix.size(), SuffixDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the temporary files of this target that no living writer holds: a writer keeps its
// file locked from creation to rename, so a file whose lock can be taken was left behind.
void RemoveLeftovers(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path path = entry.path();
        if (!IsTemporaryName(path.filename().native(), prefix)) {
            continue;
        }
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        if (fd.valid() && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            (void)::unlink(path.c_str());
        }
    }
}

// Writes all bytes through the replaceable write call; false on failure.
bool WriteAll(int fd, const char* data, std::size_t size) noexcept {
    return WriteFullyWith(file_calls::Write, fd, data, size);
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

    // `size` bytes were written at the end of the file while the writer was idle: it goes on
    // after them, and asks for their writeback itself, so that the caller does not wait for it.
    void appended(std::size_t size) {
        {
            std::lock_guard lock(mutex_);
            if (hintSize_ == 0) {
                hintOffset_ = offset_;
            }
            hintSize_ += size;
            offset_ += size;
        }
        changed_.notify_all();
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
            changed_.wait(lock,
                          [this] { return pending_ != nullptr || hintSize_ != 0 || stopping_; });
            if (stopping_) {
                return;
            }
            if (pending_ == nullptr) {
                const std::size_t offset = hintOffset_;
                const std::size_t size = hintSize_;
                hintSize_ = 0;
                lock.unlock();
                StartWriteback(fd_, offset, size);
                lock.lock();
                continue;
            }
            const char* const data = pending_;
            const std::size_t size = size_;
            const std::size_t offset = offset_;
            lock.unlock();
            const bool written = WriteAll(fd_, data, size);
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
    // Bytes appended past the writer whose writeback it has yet to ask for.
    std::size_t hintOffset_ = 0;
    std::size_t hintSize_ = 0;
    bool failed_ = false;
    int error_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

AtomicLineFile::AtomicLineFile(std::filesystem::path target)
    : target_(std::move(target)), resolved_(ResolvedTarget(target_)) {
    const std::optional<struct stat> existing = CheckReplaceable(target_, resolved_);
    std::filesystem::path folder = resolved_.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const std::string prefix = "." + resolved_.filename().string().substr(0, MaxNameInTemporary) +
                               std::string(TemporaryMarker);
    RemoveLeftovers(folder, prefix);

    // O_EXCL with 0666 gives the permissions an ordinary new file gets under the umask; a file
    // that replaces another starts private and takes the old one's owner and mode below.
    const mode_t mode = existing ? 0600 : 0666;
    for (int attempt = 0; attempt < 64 && fd_ < 0; ++attempt) {
        temporary_ = folder / (prefix + RandomSuffix() + std::string(TemporaryEnd));
        fd_ = file_calls::CreateExclusive(temporary_.c_str(), mode);
        if (fd_ < 0) {
            if (errno != EEXIST) {
                break;
            }
            continue;
        }
        // Locked for the writer's whole life. A file that lost its name between creation and
        // locking was taken for a leftover by another writer: start again with a new name.
        struct stat status {};
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd_, &status) != 0 ||
            status.st_nlink == 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (fd_ < 0) {
        const int reason = errno;
        temporary_.clear();
        finished_ = true;
        CannotCreate(target_, reason);
    }
    if (existing) {
        // The owner where the process may set it (root), else at least the group.
        if (::fchown(fd_, existing->st_uid, existing->st_gid) != 0) {
            (void)::fchown(fd_, static_cast<uid_t>(-1), existing->st_gid);
        }
        if (file_calls::SetMode(fd_, existing->st_mode & 0777) != 0) {
            const int reason = errno;
            discard();
            CannotCreate(target_, reason);
        }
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
    writeAhead_.advance(reinterpret_cast<const unsigned char*>(buffer_.get()), BufferSize, used_,
                        WriteAheadBytes);
}

void AtomicLineFile::appendStored(const StoredLines& lines) {
    if (finished_) {
        throw FileError("Stream write error");
    }
    // Everything before the lines is in the file first, written at its position.
    flushBuffer();
    finishWrites();
    if (!file_calls::CopyRange(lines.fd, lines.offset, lines.size, fd_)) {
        fail("Stream write error", errno);
    }
    if (writer_) {
        writer_->appended(lines.size);
    } else {
        StartWriteback(fd_, written_, lines.size);
    }
    written_ += lines.size;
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
    if (file_calls::Sync(fd_) != 0) {
        fail("Stream write error", errno);
    }
    // Renamed while still open, so that the lock guards the name until it is the target's.
    if (file_calls::Rename(temporary_.c_str(), resolved_.c_str()) != 0) {
        fail("Cannot create file " + target_.string(), errno);
    }
    finished_ = true;
    // The bytes are on disk (fsync above); closing has nothing left to report.
    ::close(fd_);
    fd_ = -1;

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
    if (!WriteAll(fd_, data, size)) {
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
    writeAhead_.restart();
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
    // Removed before it is closed, while its lock still marks it as in use.
    if (!finished_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    finished_ = true;
}

}  // namespace ds
