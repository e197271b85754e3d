// Text files as lists of lines: the format of the configuration files and the script files.
// Every line is written followed by CR LF, the last one too; there is no byte-order mark, no
// quoting and no escaping. Text is UTF-8 and passes through unchanged.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

// The failure of a file operation; its what() is the text the user sees. The operating system's
// reason, when one is known, is kept apart: its errno value (systemError) and its text
// (systemReason), for the boxes' details.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `systemError` is the failed call's error (LastSystemError); 0 gives no reason.
    FileError(const std::string& message, int systemError);
    // A failure whose reason is the tool's own (a refused file), not a failed call's.
    static FileError withReason(const std::string& message, std::string reason);

    // The errno value of the failed call, or 0.
    int systemError() const { return systemError_; }
    const std::string& systemReason() const { return systemReason_; }

private:
    int systemError_ = 0;
    std::string systemReason_;
};

// Writes `lines`, each followed by CR LF (an empty list gives an empty file), replacing the file
// atomically (AtomicLineFile). Throws FileError "Cannot create file <path>" when the file cannot
// be created or replaced, "Stream write error" when its bytes cannot all be written.
void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines);

// Reads the whole file (ReadInputFile: a regular file of at most 64 MiB, opened without
// blocking) and splits it with SplitLines. Throws FileError "Cannot open file <path>" when the
// file is missing, cannot be read, is no regular file or is too large.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// Splits text into lines: a line ends at CR LF, LF or CR (LF CR is two breaks); a break at the
// very end adds no line; the first NUL byte ends the text. Empty lines, blanks and duplicates
// are kept as they stand.
std::vector<std::string> SplitLines(std::string_view bytes);

}  // namespace ds
