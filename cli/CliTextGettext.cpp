// The language of the messages on POSIX: glibc's gettext, the locale's LC_MESSAGES (from LC_ALL,
// LC_MESSAGES or LANG, and the LANGUAGE list) choosing the catalogue. Only LC_MESSAGES is set
// from the environment: the numbers, dates and letter case of the scripts stay the C locale's.
#include <libintl.h>

#include <clocale>
#include <system_error>

#include "CliText.h"
#include "ConfigurationFolder.h"
#include "ExecutableDirectory.h"
#include "LineFile.h"

namespace ds::cli {

namespace {

constexpr const char* Domain = "datascript-cli";

}  // namespace

void UseUserLanguage() {
    if (std::setlocale(LC_MESSAGES, "") == nullptr) {
        return;  // a locale the system does not have: English
    }
    std::filesystem::path folder;
    try {
        const std::filesystem::path programs = ExecutableDirectory();
        folder =
            IsInstalledProgramFolder(programs) ? programs / "../share/locale" : programs / "locale";
    } catch (const FileError&) {
        return;
    }
    ::bindtextdomain(Domain, folder.c_str());
    ::bind_textdomain_codeset(Domain, "UTF-8");
}

const char* Tr(const char* english) {
    return ::dgettext(Domain, english);
}

}  // namespace ds::cli
