#include "ConfigurationFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "LineFile.h"

namespace ds {

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return home;
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::filesystem::path UserConfigurationFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / "datascript";
    }
    const std::string home = HomeFolder();
    if (home.empty()) {
        return {};
    }
    return std::filesystem::path(home) / ".config" / "datascript";
}

bool MakePrivateFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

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
