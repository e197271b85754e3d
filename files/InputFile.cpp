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

std::string TooLarge(std::size_t limit) {
    return "is larger than " + std::to_string(limit >> 20) + " MiB";
}

enum class ReadOutcome { Read, TooLarge, Failed };

// Reads `fd` to its end into `bytes`, expecting about `expected` bytes and at most `limit`.
// Failed leaves errno as the read left it.
ReadOutcome ReadAll(int fd, std::size_t expected, std::size_t limit, std::string& bytes) {
    // Up to one byte past the limit, for a file that grows while it is read.
    bytes.assign(std::min(std::max<std::size_t>(expected + 1, 4096), limit + 1), '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() > limit) {
                return ReadOutcome::TooLarge;
            }
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ReadOutcome::Failed;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
    return ReadOutcome::Read;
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
    if (static_cast<std::size_t>(status.st_size) > limit) {
        Refuse(path, TooLarge(limit));
    }
    std::string bytes;
    switch (ReadAll(fd.get(), static_cast<std::size_t>(status.st_size), limit, bytes)) {
        case ReadOutcome::Read:
            return bytes;
        case ReadOutcome::TooLarge:
            Refuse(path, TooLarge(limit));
        case ReadOutcome::Failed:
            break;
    }
    CannotOpen(path, errno);
}

std::string ReadStandardInput(std::size_t limit) {
    std::string bytes;
    switch (ReadAll(STDIN_FILENO, 0, limit, bytes)) {
        case ReadOutcome::Read:
            return bytes;
        case ReadOutcome::TooLarge:
            throw FileError::withReason("Cannot read standard input",
                                        "standard input " + TooLarge(limit));
        case ReadOutcome::Failed:
            break;
    }
    throw FileError("Cannot read standard input", errno);
}

}  // namespace ds
