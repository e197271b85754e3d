// Replacing a file atomically: the lines go to a hidden temporary file beside the target, which
// is renamed over the target only once every byte is on disk. A failure at any point leaves the
// target as it was and removes the temporary file. Once a file outgrows one buffer, full buffers
// are written by a helper thread while the next one fills, so that making lines and the kernel's
// copying overlap; the helper ends with the file. A compressed file (gzip, zstd) is compressed
// on that thread too, buffer by buffer, and its stream ended at the commit.
//
// The replacement goes no further than a plain write would: a symbolic link is followed to its
// file, only a regular file that this user may write is replaced, and the new file keeps the old
// one's mode, set-ID bits included, and its owner and group where the process may set them (a
// file of another user becomes this user's, keeping its group where this user belongs to it; a
// set-ID bit whose owner or group is not kept is dropped). Since a new file is renamed over the
// old one, the folder must let this user create files. Devices, pipes, sockets and folders are
// refused.
//
// Temporary files are named "." + target name + ".datascript-" + 12 hexadecimal digits + ".tmp"
// and stay locked (flock; on Windows shared with no one) while their writer lives. Creating a
// writer removes the unlocked temporary files of the same target that a killed or crashed run left
// behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Compression.h"
#include "LineFile.h"
#include "LineSink.h"
#include "PrefetchForWriting.h"
#include "ReplacementFile.h"

namespace ds {

class AtomicLineFile final : public LineSink {
public:
    // Creates the temporary file in the folder of the file replaced, with the permissions of the
    // existing target, or those an ordinary new file gets under the umask. Throws FileError
    // "Cannot create file <target>" when it cannot be made, the target may not be written, or
    // is a folder or no regular file (the reason then in systemReason).
    // With `compression`, the file holds the lines compressed by that method.
    explicit AtomicLineFile(std::filesystem::path target, CompressionSetting compression = {});
    AtomicLineFile(const AtomicLineFile&) = delete;
    AtomicLineFile& operator=(const AtomicLineFile&) = delete;
    // Removes the temporary file unless committed.
    ~AtomicLineFile() override;

    // Buffers `line` and CR LF; the buffer goes to the file when full. Throws FileError
    // "Stream write error" when a write has failed (the temporary file is then already removed,
    // and every later call fails the same way, with the same errno).
    void append(std::string_view line) override;
    // Appends the stored lines' bytes as they are, copied in the kernel (FileRangeCopy.h) after
    // what is buffered; when compressing, appends them one by one. Throws FileError "Stream write
    // error" as append() does.
    void appendStored(const StoredLines& lines) override;

    // Writes what is buffered, flushes it to disk and renames the temporary file over the
    // target. Throws FileError "Stream write error" when the bytes cannot be written or synced,
    // "Cannot create file <target>" when the target cannot be replaced.
    void commit();

    // The bytes of the lines appended so far, their line ends included, before compression.
    std::uint64_t lineBytes() const { return lineBytes_; }
    // The bytes in the file once committed (compressed, when compressing).
    std::uint64_t fileBytes() const { return written_; }

    // The temporary file's path, while it exists.
    const std::filesystem::path& temporaryPath() const { return file_.path; }

private:
    class WriteBehind;

    // Writes `size` bytes of lines at the end of the file, compressed first when compressing.
    // Returns 0, or the error number of the failed write (InputOutputError for a failed
    // compression). Used by one thread at a time: the write-behind thread while it has a
    // buffer, this one otherwise.
    int emit(const char* data, std::size_t size) noexcept;
    void writeAll(const char* data, std::size_t size);
    void flushBuffer();
    void finishWrites();
    [[noreturn]] void fail(const std::string& message, int systemError);
    void discard() noexcept;

    std::filesystem::path target_;  // as given: the name in messages
    replacement::TemporaryFile file_;
    bool finished_ = false;           // committed, or failed and discarded
    int failedError_ = 0;             // the errno value of the failure that discarded it
    std::unique_ptr<char[]> buffer_;  // being filled
    std::size_t used_ = 0;
    std::size_t written_ = 0;  // bytes in the file, kept by emit()
    WriteAhead writeAhead_;
    std::unique_ptr<char[]> spare_;  // being written by writer_, or free
    std::unique_ptr<WriteBehind> writer_;
    std::unique_ptr<Compressor> compressor_;  // null: the lines as they are
    std::string compressed_;                  // the compressor's output, being written
    std::uint64_t lineBytes_ = 0;
};

}  // namespace ds
