// The main window's caption: the tool's name and where the lists come from, the server and the
// database of the connection whose tables the table list shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ds {

inline constexpr std::string_view ToolName = "数据脚本生成工具";
// Ends the caption while the table list comes from the bundled demo database.
inline constexpr std::string_view DemoCaptionSuffix = "（演示数据库）";

// "数据脚本生成工具 — server / database" for the connection string whose tables are listed
// (its Data Source and Initial Catalog; a database left to the login's default is not named),
// with DemoCaptionSuffix when `demo`; the bare tool name while no table list has come from any
// connection. A string that does not read gives the bare tool name too.
std::string MainWindowCaption(const std::optional<std::string>& listedConnection, bool demo);

}  // namespace ds
