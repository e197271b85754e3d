#include "DemoDatabase.h"

#include <cstdlib>

#include "ConfigFiles.h"

namespace ds {

std::optional<std::string> DemoConnectionString(
    const std::filesystem::path& configurationDirectory) {
    const char* text = std::getenv(DemoConnectionVariable);
    std::error_code error;
    if (text == nullptr || *text == '\0' ||
        std::filesystem::exists(configurationDirectory / "Conn.ini", error) || error) {
        return std::nullopt;
    }
    return std::string(text);
}

void DemoMessageSink::showPlainBox(const std::string& text, const std::string& detail) {
    if (quiet && text == ConnectionLoadFailedMessage) {
        return;
    }
    target_.plainBox(text, detail);
}

}  // namespace ds
