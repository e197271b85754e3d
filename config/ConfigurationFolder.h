// Where the programs keep their four configuration files. Run from the build tree, a program
// keeps them beside its executable. An installed program cannot: its folder (/usr/bin, say) is
// not the user's to write. It keeps them in the user's configuration folder instead, the folder
// that also holds the password key.
#pragma once

#include <filesystem>
#include <string_view>

namespace ds {

// The file, relative to a program's folder, that marks that folder as the bin folder of an
// installation. The install rules put it there; a build tree has none.
inline constexpr std::string_view InstallationMarker = "../share/datascript/installed";

// The current user's configuration folder for this tool: $XDG_CONFIG_HOME/datascript when
// XDG_CONFIG_HOME is an absolute path, else <home>/.config/datascript, the home folder taken
// from HOME (when absolute) or the password database. On Windows %APPDATA%\datascript (the
// roaming application data folder). Empty when no such folder is known.
std::filesystem::path UserConfigurationFolder();

// Makes every missing folder of `folder` with mode 0700 (on Windows with the security that the
// parent folder hands down, which for %APPDATA% is the user's own). False (LastSystemError set)
// on failure.
bool MakePrivateFolders(const std::filesystem::path& folder);

// True when `programFolder` holds installed programs, i.e. the installation marker exists.
bool IsInstalledProgramFolder(const std::filesystem::path& programFolder);

// The folder of the configuration files for programs in `programFolder`: that folder itself
// in a build tree; for an installed program the user's configuration folder, made (mode 0700)
// when missing. A folder that cannot be made is still returned: saving then fails naming its
// first file. Throws FileError when the program is installed and no home folder is known.
std::filesystem::path ConfigurationFolder(const std::filesystem::path& programFolder);

}  // namespace ds
