// The window's script options in a file of their own beside Conn.ini, ScriptOptions.ini: one
// "key=value" line (CR LF, UTF-8) for each option that differs from its default, named as the
// command line names the option (rows-per-insert=1000, batch=500, disable-triggers=true,
// nocheck=true). Without the file, or with every option at its default, the scripts are the
// window's own. Row filters are the command line's alone and are not kept.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ScriptOptions.h"

namespace ds {

inline constexpr std::string_view ScriptOptionsFileName = "ScriptOptions.ini";
// The paragraph that the confirmation of "保存配置" gains when the file was written.
inline constexpr std::string_view ScriptOptionsSavedLine =
    "脚本选项已保存到配置文件ScriptOptions.ini\r\n\r\n";

// A line of the file that does not read: an unknown key is no such line (a later version's
// option is passed over), but a value out of range or of the wrong form is.
class ScriptOptionsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options' lines, in a fixed order; none for the defaults.
std::vector<std::string> ScriptOptionsLines(const ScriptOptions& options);
// The options that `lines` give, the others at their defaults. Blank lines are skipped. Throws
// ScriptOptionsFileError naming the first line that does not read.
ScriptOptions ReadScriptOptionsLines(const std::vector<std::string>& lines);

// Whether `options` differ from the defaults in anything the file keeps.
bool DiffersFromDefaults(const ScriptOptions& options);

// Writes the file (atomically) when the options differ from the defaults and returns true;
// otherwise removes a file left from before and returns false. Throws FileError.
bool SaveScriptOptionsFile(const std::filesystem::path& folder, const ScriptOptions& options);
// The options of the file; the defaults when there is none. Throws FileError when it cannot be
// read, ScriptOptionsFileError when a line does not read.
ScriptOptions LoadScriptOptionsFile(const std::filesystem::path& folder);

}  // namespace ds
