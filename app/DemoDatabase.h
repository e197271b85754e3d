// The bundled demo database: when there is no Conn.ini beside the program, scripts/run.sh starts
// the demo server and hands this run its connection string in DATASCRIPT_DEMO_CONNECTION. A
// Conn.ini of the user's always wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ds {

inline constexpr const char* DemoConnectionVariable = "DATASCRIPT_DEMO_CONNECTION";

// The demo connection string, when the variable holds one and `configurationDirectory` has no
// Conn.ini.
std::optional<std::string> DemoConnectionString(
    const std::filesystem::path& configurationDirectory);

}  // namespace ds
