#include "CliErrors.h"
#include "CliText.h"
#include "PasswordFile.h"
#include "Utf8Path.h"

namespace ds::cli {

std::string PasswordOfFileText(const std::filesystem::path& file, const std::string& text) {
    if (text.empty()) {
        throw CommandFailure("--password-file " + PathToUtf8(file) + ": " +
                             Tr("the file is empty"));
    }
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace ds::cli
