#include "PasswordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "CliErrors.h"
#include "CliText.h"
#include "PosixFile.h"
#include "SystemError.h"
#include "Utf8Path.h"

namespace ds::cli {

namespace {

constexpr std::size_t MaxPasswordFileSize = 64 * 1024;

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& why) {
    throw CommandFailure("--password-file " + PathToUtf8(file) + ": " + why);
}

}  // namespace

std::string ReadPasswordFile(const std::filesystem::path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        Refuse(file, SystemErrorText(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        Refuse(file, SystemErrorText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(file, Tr("it is not a regular file"));
    }
    if (status.st_uid != ::geteuid()) {
        Refuse(file, Tr("it belongs to another user; a password file must be your own"));
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.st_mode & 0777));
        Refuse(file, Tr("others may read or change it (mode {0}); make it yours alone with "
                        "chmod 600",
                        {mode}));
    }
    if (static_cast<std::uint64_t>(status.st_size) > MaxPasswordFileSize) {
        Refuse(file, Tr("it is larger than 64 KiB"));
    }
    std::string text(static_cast<std::size_t>(status.st_size), '\0');
    if (!ReadFully(fd.get(), text.data(), text.size())) {
        Refuse(file, SystemErrorText(errno != 0 ? errno : InputOutputError()));
    }
    return PasswordOfFileText(file, text);
}

}  // namespace ds::cli
