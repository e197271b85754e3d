// The user's folders on Windows: %APPDATA%\datascript, where an installed program keeps its
// configuration, as $XDG_CONFIG_HOME/datascript is used on Linux.
#include <shlobj.h>
#include <windows.h>

#include "ConfigurationFolder.h"

namespace ds {

std::filesystem::path UserConfigurationFolder() {
    wchar_t* folder = nullptr;
    std::filesystem::path path;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) ==
            S_OK &&
        folder && *folder) {
        path = std::filesystem::path(folder) / L"datascript";
    }
    ::CoTaskMemFree(folder);
    return path;
}

bool MakePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (partial == partial.root_path() || partial == partial.root_name()) {
            continue;
        }
        if (!::CreateDirectoryW(partial.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return true;
}

}  // namespace ds
