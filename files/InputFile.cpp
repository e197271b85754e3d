#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "LineFile.h"
#include "PosixFile.h"

namespace ds {

namespace {

[[noreturn]] void CannotOpen(const std::filesystem::path& path, int systemError) {
    throw FileError("Cannot open file " + path.string(), systemError);
}

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& reason) {
    throw FileError::withReason("Cannot open file " + path.string(), path.string() + " " + reason);
}

}  // namespace

std::string ReadInputFile(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK: opening a pipe or a device neither waits for a writer nor for the device.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        CannotOpen(path, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        CannotOpen(path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(path, "is not a regular file");
    }
    const std::string tooLarge = "is larger than " + std::to_string(limit >> 20) + " MiB";
    if (static_cast<std::size_t>(status.st_size) > limit) {
        Refuse(path, tooLarge);
    }
    // Read up to one byte past the limit, for a file that grows while it is read.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > limit) {
                Refuse(path, tooLarge);
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            CannotOpen(path, errno);
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace ds
