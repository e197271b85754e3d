#include "DemoDatabase.h"

#include <cstdlib>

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

}  // namespace ds
