// The four configuration files beside the executable: Conn.ini holds the main connection's
// connection string (its password in protected form), and three list files hold the chosen
// list and the two order lists, one entry per line. The folder is an argument: the programs
// pass ConfigurationFolder(ExecutableDirectory()).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DbConnection.h"
#include "MessageSink.h"

namespace ds {

inline constexpr std::string_view ConnFileName = "Conn.ini";
inline constexpr std::string_view TablesListFileName = "TablesList.ini";
inline constexpr std::string_view InsertOrderFileName = "InsertTablesList.ini";
inline constexpr std::string_view DeleteOrderFileName = "DeleteTablesList.ini";

inline constexpr std::string_view ConnSavedLine = "数据库连接配置已保存到配置文件Conn.ini\r\n\r\n";
inline constexpr std::string_view ConfigurationSavedMessage =
    "数据库连接配置已保存到配置文件Conn.ini\r\n\r\n"
    "要导出脚本的表的列表配置已保存到配置文件TablesList.ini\r\n\r\n"
    "要导出新增脚本的表的列表配置已保存到配置文件InsertTablesList.ini\r\n\r\n"
    "要导出删除的表的列表配置已保存到配置文件DeleteTablesList.ini\r\n\r\n";
inline constexpr std::string_view ConnectionLoadFailedMessage = "加载数据库连接配置失败";
// Takes the place of the first paragraph of the confirmation when Conn.ini was kept.
inline constexpr std::string_view ConnFileKeptMessage =
    "配置文件Conn.ini加载失败，数据库连接配置未保存，Conn.ini保持原样；"
    "用“修改连接”设置新的连接后再保存\r\n\r\n";

// How the last loading of Conn.ini went.
enum class ConnFileLoad {
    Loaded,
    Missing,  // there was no Conn.ini
    Failed,   // a Conn.ini that could not be read or used: it holds what the user saved
};

// Takes the place of the first paragraph of the confirmation when the connection was the demo
// database's: its server lives only for that run.
inline constexpr std::string_view DemoConnNotSavedMessage =
    "演示数据库的连接只用于本次运行，未保存到配置文件Conn.ini；下次启动仍打开演示数据库\r\n\r\n";

// Whether the save writes Conn.ini; keeps a Conn.ini that failed to load as it is; or writes
// none, the connection being the demo database's of this run (without a Conn.ini the next start
// opens the demo again, with the saved lists).
enum class ConnFileSave { Write, Keep, Demo };

// Saves a further file of the configuration after the four, before the confirmation; returns
// the paragraph it adds to the confirmation ("" for none). Throws as the writes do.
using SaveFurtherFile = std::function<std::string()>;

// The save command: writes TablesList.ini, InsertTablesList.ini, DeleteTablesList.ini and then
// Conn.ini (the connection string as one line, every Password and PWD value protected under the
// user's key, which is created on first use), each replaced atomically, then runs `saveFurther`
// when given, and then shows the confirmation in a plain box. With ConnFileSave::Keep or Demo,
// Conn.ini is left as it is (or missing) and the confirmation says so. A connection string holding
// CR, LF or NUL is refused (FileError "Cannot create file <Conn.ini>") before any file changes. The
// first failure ends the command and propagates (FileError "Cannot create file <path>" / "Stream
// write error", SecretError); files written before it stay written, the failing file and those
// after it are unchanged.
void SaveConfiguration(const std::filesystem::path& folder, const std::vector<std::string>& chosen,
                       const std::vector<std::string>& insertList,
                       const std::vector<std::string>& deleteList,
                       const std::string& connectionString, MessageSink& messages,
                       ConnFileSave connFile = ConnFileSave::Write,
                       const SaveFurtherFile& saveFurther = {});
void SaveConfiguration(const std::filesystem::path& folder, const std::vector<std::string>& chosen,
                       const std::vector<std::string>& insertList,
                       const std::vector<std::string>& deleteList, const DbConnection& connection,
                       MessageSink& messages, ConnFileSave connFile = ConnFileSave::Write,
                       const SaveFurtherFile& saveFurther = {});

// Whether a missing Conn.ini is a failure to report (the command line's --config) or no failure
// at all (the window's first start, which asks for a connection instead).
enum class MissingConnFile { Report, Quiet };

// Disconnects `connection` and gives it the first line of Conn.ini, its protected Password
// values turned back. When the file is missing (unless `missing` is Quiet), unreadable or holds
// no line, a protected value cannot be turned back or the connection refuses the text, shows the
// plain box "加载数据库连接配置失败" and leaves the connection string as it was. Never throws.
// The result tells a missing Conn.ini from one that failed to load, which the next save must
// not overwrite.
ConnFileLoad LoadConnectionFile(const std::filesystem::path& folder, DbConnection& connection,
                                MessageSink& messages,
                                MissingConnFile missing = MissingConnFile::Report);

// Empties the three lists and fills them from their files, in order. The first file that cannot
// be read ends the loading silently: its list and the later ones stay empty. Never throws.
void LoadListFiles(const std::filesystem::path& folder, std::vector<std::string>& chosen,
                   std::vector<std::string>& insertList, std::vector<std::string>& deleteList);

}  // namespace ds
