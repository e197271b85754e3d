// The platform's part of replacing a file atomically (AtomicLineFile): finding the file that is
// replaced, refusing what a plain write could not replace, making the temporary file beside it
// with its permissions, and putting the finished file in its place. POSIX in
// PosixReplacementFile.cpp, Windows in windows/WindowsReplacementFile.cpp.
#pragma once

#include <cstddef>
#include <filesystem>

namespace ds::replacement {

struct TemporaryFile {
    std::filesystem::path resolved;  // the file replaced
    std::filesystem::path path;      // the temporary file, empty once gone
    int fd = -1;                     // open for writing, -1 once closed
};

// Removes the temporary files of `target` that a killed run left, and makes a fresh one. Throws
// FileError "Cannot create file <target>" when it cannot be made, the target may not be written,
// or is a folder or no regular file (the reason then in systemReason).
TemporaryFile Create(const std::filesystem::path& target);

// Asks the system to start putting the bytes just written on disk, without waiting. Only a hint.
void StartWriteback(int fd, std::size_t offset, std::size_t size) noexcept;

// Puts the written and synced file in place of the target and closes it. False, with
// LastSystemError() telling why, when the target cannot be replaced; `file` is then discarded
// by Discard as before.
bool PutInPlace(TemporaryFile& file);

// Removes the temporary file and closes it. Safe on a file already put in place.
void Discard(TemporaryFile& file) noexcept;

}  // namespace ds::replacement
