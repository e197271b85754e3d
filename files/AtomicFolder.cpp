#include "AtomicFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <system_error>

#include "LineFile.h"
#include "TemporaryNames.h"
#include "Utf8Path.h"

namespace ds {

namespace {

namespace fs = std::filesystem;

std::string Message(const fs::path& target) {
    return "Cannot create folder " + PathToUtf8(target);
}

[[noreturn]] void Refuse(const fs::path& target, const std::string& reason) {
    throw FileError::withReason(Message(target), PathToUtf8(target) + " " + reason);
}

fs::path FolderOf(const fs::path& path) {
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

#ifdef _WIN32
UniqueFd LockFolder(const fs::path&) {
    return UniqueFd();
}

void RemoveLeftovers(const fs::path&, const std::string&) {}

void SyncFolder(const fs::path&) {}

// Windows moves no folder over another: the caller renames the old one aside first.
bool Exchange(const fs::path&, const fs::path&) {
    return false;
}
#else
// Holds the folder's lock while its writer lives; an invalid descriptor when none was had.
UniqueFd LockFolder(const fs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return UniqueFd();
    }
    return fd;
}

// Removes the temporary folders of this target that no living writer holds locked.
void RemoveLeftovers(const fs::path& parent, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        const fs::path path = entry.path();
        if (replacement::IsTemporaryName(path.filename().native(), prefix) &&
            entry.is_directory(error) && !entry.is_symlink(error) && LockFolder(path).valid()) {
            fs::remove_all(path, error);
        }
    }
}

void SyncFolder(const fs::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        (void)::fsync(fd.get());
    }
}

// Swaps the two names in one step; false where the file system cannot (errno EINVAL).
bool Exchange(const fs::path& a, const fs::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        return false;
    }
    throw std::system_error(errno, std::generic_category());
}
#endif

}  // namespace

AtomicFolder::AtomicFolder(fs::path target, OwnFileName own)
    : own_(std::move(own)), target_(std::move(target)) {
    std::error_code error;
    resolved_ = target_;
    if (fs::is_symlink(fs::symlink_status(target_, error))) {
        resolved_ = fs::canonical(target_, error);
        if (error) {
            throw FileError(Message(target_), error.value());
        }
    }
    const fs::file_status status = fs::status(resolved_, error);
    existed_ = fs::exists(status);
    error.clear();
    if (existed_) {
        if (!fs::is_directory(status)) {
            Refuse(target_, "is not a folder");
        }
        refuseForeign(resolved_);
    }
    const fs::path parent = FolderOf(resolved_);
    const std::string prefix = replacement::TemporaryPrefix(PathToUtf8(resolved_.filename()));
    RemoveLeftovers(parent, prefix);
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporary_ = parent / PathFromUtf8(replacement::TemporaryName(prefix));
        if (fs::create_directory(temporary_, error)) {
            lock_ = LockFolder(temporary_);
            return;
        }
        if (error && error != std::errc::file_exists) {
            break;
        }
    }
    const int failure = error.value();
    temporary_.clear();
    throw FileError(Message(target_), failure);
}

void AtomicFolder::refuseForeign(const fs::path& folder) const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = PathToUtf8(entry.path().filename());
        if (entry.is_symlink(error) || !entry.is_regular_file(error) || !own_(name)) {
            Refuse(target_, "holds " + name + ", which this program did not write there");
        }
    }
    if (error) {
        throw FileError(Message(target_), error.value());
    }
}

AtomicFolder::~AtomicFolder() {
    if (!committed_ && !temporary_.empty()) {
        std::error_code error;
        fs::remove_all(temporary_, error);
    }
}

void AtomicFolder::fail(int systemError) {
    throw FileError(Message(target_), systemError);
}

void AtomicFolder::commit() {
    std::error_code error;
    SyncFolder(temporary_);
    if (!existed_) {
        fs::rename(temporary_, resolved_, error);
        if (error) {
            fail(error.value());
        }
        committed_ = true;
        SyncFolder(FolderOf(resolved_));
        return;
    }
    // What the old folder holds may have changed while the files were written.
    refuseForeign(resolved_);
    fs::permissions(temporary_, fs::status(resolved_, error).permissions(), error);
    bool exchanged = false;
    try {
        exchanged = Exchange(temporary_, resolved_);
    } catch (const std::system_error& failure) {
        fail(failure.code().value());
    }
    if (exchanged) {
        // The old folder now has the temporary name; a file that came into it at the last
        // moment sends it back, with the new one, to where each was.
        try {
            refuseForeign(temporary_);
        } catch (const FileError&) {
            bool back = false;
            try {
                back = Exchange(temporary_, resolved_);
            } catch (const std::system_error&) {
            }
            if (!back) {
                // The old folder keeps the temporary name; it is not removed.
                temporary_.clear();
            }
            throw;
        }
    } else {
        // The old folder aside, the new one in its place, then the old one gone; put back when
        // the new one cannot take its place, or the old one holds something else.
        const fs::path aside = FolderOf(resolved_) /
                               PathFromUtf8(replacement::TemporaryName(
                                   replacement::TemporaryPrefix(PathToUtf8(resolved_.filename()))));
        fs::rename(resolved_, aside, error);
        if (error) {
            fail(error.value());
        }
        try {
            refuseForeign(aside);
        } catch (const FileError&) {
            std::error_code back;
            fs::rename(aside, resolved_, back);
            throw;
        }
        fs::rename(temporary_, resolved_, error);
        if (error) {
            std::error_code back;
            fs::rename(aside, resolved_, back);
            fail(error.value());
        }
        temporary_ = aside;
    }
    // The old folder now has the temporary name; the destructor's removal is this one's.
    committed_ = true;
    fs::remove_all(temporary_, error);
    SyncFolder(FolderOf(resolved_));
}

}  // namespace ds
