/*
 * Turns text files into lists of lines and back, and builds the FileError that carries a failure.
 * Reading loads the whole file before cutting it in memory; writing hands lines one by one to an
 * AtomicLineFile and must end with commit().
 */
#include "LineFile.h"

#include "AtomicFile.h"
#include "InputFile.h"
#include "SystemError.h"

namespace ds {

FileError::FileError(const std::string& message, int systemError)
    : std::runtime_error(message),
      systemError_(systemError),
      systemReason_(systemError != 0 ? SystemErrorText(systemError) : std::string()) {}

FileError FileError::withReason(const std::string& message, std::string reason) {
    FileError error(message);
    // The error number stays 0 here, so callers get a reason text without an errno value.
    error.systemReason_ = std::move(reason);
    return error;
}

void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    AtomicLineFile file(path);
    for (const std::string& line : lines) {
        file.append(line);
    }
    file.commit();
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    return SplitLines(ReadInputFile(path));
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
        // For "a\r\nb", end is 1 and start goes to 2, then to 3 past the LF, so CR LF is one
        // break.
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

}  // namespace ds
