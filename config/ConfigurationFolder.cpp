#include "ConfigurationFolder.h"

#include <system_error>

#include "LineFile.h"

namespace ds {

bool IsInstalledProgramFolder(const std::filesystem::path& programFolder) {
    std::error_code error;
    return std::filesystem::is_regular_file(programFolder / InstallationMarker, error);
}

std::filesystem::path ConfigurationFolder(const std::filesystem::path& programFolder) {
    if (!IsInstalledProgramFolder(programFolder)) {
        return programFolder;
    }
    std::filesystem::path folder = UserConfigurationFolder();
    if (folder.empty()) {
        throw FileError("No home folder is known for the configuration files");
    }
    MakePrivateFolders(folder);
    return folder;
}

}  // namespace ds
