#include <fcntl.h>  // also sync_file_range
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "FileCalls.h"
#include "LineFile.h"
#include "PosixFile.h"
#include "ReplacementFile.h"
#include "TemporaryNames.h"

namespace ds::replacement {

namespace {

constexpr int MaxLinks = 40;  // as the kernel allows in one lookup

// The specified message; the reason, the errno value's text or a refusal's own, goes to the
// details.
[[noreturn]] void CannotCreate(const std::filesystem::path& target, int systemError) {
    throw FileError("Cannot create file " + target.string(), systemError);
}
[[noreturn]] void Refuse(const std::filesystem::path& target, const std::string& reason) {
    throw FileError::withReason("Cannot create file " + target.string(),
                                target.string() + " " + reason);
}

// The file that is actually replaced: symbolic links are followed as open() follows them, so
// that the links survive and a dangling link gets its file created.
std::filesystem::path ResolvedTarget(const std::filesystem::path& target) {
    std::filesystem::path path = target;
    for (int hops = 0; hops <= MaxLinks; ++hops) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            CannotCreate(target, error.value());
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    CannotCreate(target, ELOOP);
}

// Refuses a target that a plain write could not replace either. Gives the existing file's
// status, or nullopt when there is none yet.
std::optional<struct stat> CheckReplaceable(const std::filesystem::path& target,
                                            const std::filesystem::path& resolved) {
    struct stat status {};
    if (::stat(resolved.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        CannotCreate(target, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        Refuse(target, "is a folder");
    }
    if (!S_ISREG(status.st_mode)) {
        Refuse(target, "is a device, a pipe or a socket, not a regular file");
    }
    if (::faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0) {
        CannotCreate(target, errno);  // as a plain write would fail: no access
    }
    return status;
}

// Removes the temporary files of this target that no living writer holds: a writer keeps its
// file locked from creation to rename, so a file whose lock can be taken was left behind.
void RemoveLeftovers(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path path = entry.path();
        if (!IsTemporaryName(path.filename().native(), prefix)) {
            continue;
        }
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        if (fd.valid() && ::fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            (void)::unlink(path.c_str());
        }
    }
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

TemporaryFile Create(const std::filesystem::path& target) {
    TemporaryFile file;
    file.resolved = ResolvedTarget(target);
    const std::optional<struct stat> existing = CheckReplaceable(target, file.resolved);
    const std::filesystem::path folder = FolderOf(file.resolved);
    const std::string prefix = TemporaryPrefix(file.resolved.filename().string());
    RemoveLeftovers(folder, prefix);

    // O_EXCL with 0666 gives the permissions an ordinary new file gets under the umask; a file
    // that replaces another starts private and takes the old one's owner and mode below.
    const mode_t mode = existing ? 0600 : 0666;
    for (int attempt = 0; attempt < 64 && file.fd < 0; ++attempt) {
        file.path = folder / TemporaryName(prefix);
        file.fd = file_calls::CreateExclusive(file.path.c_str(), mode);
        if (file.fd < 0) {
            if (errno != EEXIST) {
                break;
            }
            continue;
        }
        // Locked for the writer's whole life. A file that lost its name between creation and
        // locking was taken for a leftover by another writer: start again with a new name.
        struct stat status {};
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(file.fd, &status) != 0 ||
            status.st_nlink == 0) {
            ::close(file.fd);
            file.fd = -1;
        }
    }
    if (file.fd < 0) {
        CannotCreate(target, errno);
    }
    if (existing) {
        // The owner where the process may set it (root, or this user's own file), else at
        // least the group where this user belongs to it.
        if (::fchown(file.fd, existing->st_uid, existing->st_gid) != 0) {
            (void)::fchown(file.fd, static_cast<uid_t>(-1), existing->st_gid);
        }
        // The whole mode, set-ID bits included, after the owner (a change of owner clears
        // them); a set-ID bit whose owner or group the new file could not keep is dropped, as
        // a plain write by another user drops it, so that it never names this user instead.
        mode_t mode = existing->st_mode & 07777;
        struct stat made {};
        if (::fstat(file.fd, &made) != 0 || made.st_uid != existing->st_uid) {
            mode &= ~static_cast<mode_t>(S_ISUID);
        }
        if (made.st_gid != existing->st_gid) {
            mode &= ~static_cast<mode_t>(S_ISGID);
        }
        if (file_calls::SetMode(file.fd, mode) != 0) {
            const int reason = errno;
            Discard(file);
            CannotCreate(target, reason);
        }
    }
    return file;
}

void StartWriteback(int fd, std::size_t offset, std::size_t size) noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
    if (size != 0) {
        (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                                SYNC_FILE_RANGE_WRITE);
    }
#else
    (void)fd;
    (void)offset;
    (void)size;
#endif
}

bool PutInPlace(TemporaryFile& file) {
    // Renamed while still open, so that the lock guards the name until it is the target's.
    if (file_calls::Rename(file.path.c_str(), file.resolved.c_str()) != 0) {
        return false;
    }
    file.path.clear();
    // The bytes are on disk (synced before); closing has nothing left to report.
    ::close(file.fd);
    file.fd = -1;

    // Makes the rename itself durable; the target is already replaced, so a failure here is
    // not one of the file's.
    const int dir = ::open(FolderOf(file.resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

void Discard(TemporaryFile& file) noexcept {
    // Removed before it is closed, while its lock still marks it as in use.
    if (!file.path.empty()) {
        ::unlink(file.path.c_str());
        file.path.clear();
    }
    if (file.fd >= 0) {
        ::close(file.fd);
        file.fd = -1;
    }
}

}  // namespace ds::replacement
