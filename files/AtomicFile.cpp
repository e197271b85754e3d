#include "AtomicFile.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "FileCalls.h"
#include "PosixFile.h"
#include "SystemError.h"
#include "Utf8Path.h"

namespace ds {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;
// The buffer being filled was last read by the write-behind thread; its lines are asked for this
// far ahead of the end.
constexpr std::size_t WriteAheadBytes = 2048;

// Writes all bytes through the replaceable write call; false on failure.
bool WriteAll(int fd, const char* data, std::size_t size) noexcept {
    return WriteFullyWith(file_calls::Write, fd, data, size);
}

}  // namespace

// A thread that writes one handed-over buffer at a time at the end of the file, through the
// file's emit(). The buffer stays the caller's and untouched until the next hand-over or
// finish() returns.
class AtomicLineFile::WriteBehind {
public:
    explicit WriteBehind(AtomicLineFile& file) : file_(file) {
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
        if (error_ != 0) {
            return false;
        }
        pending_ = data;
        size_ = size;
        changed_.notify_all();
        return true;
    }

    // `size` bytes were written at `offset`, the end of the file, while the writer was idle:
    // it asks for their writeback itself, so that the caller does not wait for it.
    void appended(std::size_t offset, std::size_t size) {
        {
            std::lock_guard lock(mutex_);
            if (hintSize_ == 0) {
                hintOffset_ = offset;
            }
            hintSize_ += size;
        }
        changed_.notify_all();
    }

    // The error number of the failed write, 0 while none failed.
    int error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

    // Waits until every buffer handed over is written; false when a write failed.
    bool finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_ == nullptr; });
        return error_ == 0;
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
                replacement::StartWriteback(file_.file_.fd, offset, size);
                lock.lock();
                continue;
            }
            const char* const data = pending_;
            const std::size_t size = size_;
            lock.unlock();
            const int error = file_.emit(data, size);
            lock.lock();
            error_ = error;
            pending_ = nullptr;
            changed_.notify_all();
        }
    }

    AtomicLineFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* pending_ = nullptr;  // handed over and not yet written
    std::size_t size_ = 0;
    // Bytes appended past the writer whose writeback it has yet to ask for.
    std::size_t hintOffset_ = 0;
    std::size_t hintSize_ = 0;
    int error_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

AtomicLineFile::AtomicLineFile(std::filesystem::path target, CompressionSetting compression)
    : target_(std::move(target)), file_(replacement::Create(target_)) {
    buffer_ = std::make_unique_for_overwrite<char[]>(BufferSize);
    if (compression.method != Compression::None) {
        try {
            compressor_ = MakeCompressor(compression);
        } catch (const std::runtime_error& failure) {
            discard();
            throw FileError::withReason("Cannot create file " + PathToUtf8(target_),
                                        failure.what());
        }
    }
}

AtomicLineFile::~AtomicLineFile() {
    discard();
}

void AtomicLineFile::append(std::string_view line) {
    if (finished_) {
        throw FileError("Stream write error", failedError_);
    }
    const std::size_t needed = line.size() + 2;
    lineBytes_ += needed;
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
        throw FileError("Stream write error", failedError_);
    }
    if (compressor_) {
        lines.replay(*this);
        return;
    }
    // Everything before the lines is in the file first, written at its position.
    flushBuffer();
    finishWrites();
    if (!file_calls::CopyRange(lines.fd, lines.offset, lines.size, file_.fd)) {
        fail("Stream write error", LastSystemError());
    }
    lineBytes_ += lines.size;
    if (writer_) {
        writer_->appended(written_, lines.size);
    } else {
        replacement::StartWriteback(file_.fd, written_, lines.size);
    }
    written_ += lines.size;
}

void AtomicLineFile::commit() {
    if (finished_) {
        throw FileError("Stream write error", failedError_);
    }
    finishWrites();
    writer_.reset();
    const std::size_t size = used_;
    used_ = 0;
    writeAll(buffer_.get(), size);
    if (compressor_) {
        try {
            compressed_.clear();
            compressor_->finish(compressed_);
        } catch (const std::runtime_error&) {
            fail("Stream write error", InputOutputError());
        }
        if (!WriteAll(file_.fd, compressed_.data(), compressed_.size())) {
            fail("Stream write error", LastSystemError());
        }
        written_ += compressed_.size();
    }
    if (file_calls::Sync(file_.fd) != 0) {
        fail("Stream write error", LastSystemError());
    }
    if (!replacement::PutInPlace(file_)) {
        fail("Cannot create file " + PathToUtf8(target_), LastSystemError());
    }
    finished_ = true;
}

int AtomicLineFile::emit(const char* data, std::size_t size) noexcept {
    if (compressor_) {
        try {
            compressed_.clear();
            compressor_->compress({data, size}, compressed_);
        } catch (const std::exception&) {
            return InputOutputError();
        }
        data = compressed_.data();
        size = compressed_.size();
    }
    if (!WriteAll(file_.fd, data, size)) {
        return LastSystemError();
    }
    replacement::StartWriteback(file_.fd, written_, size);
    written_ += size;
    return 0;
}

// Writes on this thread; only while no buffer is with the writer.
void AtomicLineFile::writeAll(const char* data, std::size_t size) {
    if (const int error = emit(data, size); error != 0) {
        fail("Stream write error", error);
    }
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
            writer_ = std::make_unique<WriteBehind>(*this);
        } catch (const std::system_error&) {
            const std::size_t size = used_;
            used_ = 0;
            writeAll(buffer_.get(), size);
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
    if (!writer_->finish()) {
        fail("Stream write error", writer_->error());
    }
}

void AtomicLineFile::fail(const std::string& message, int systemError) {
    discard();
    failedError_ = systemError;
    throw FileError(message, systemError);
}

void AtomicLineFile::discard() noexcept {
    writer_.reset();
    replacement::Discard(file_);
    finished_ = true;
}

}  // namespace ds
