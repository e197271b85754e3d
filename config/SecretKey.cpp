#include "SecretKey.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ConfigurationFolder.h"
#include "FileCalls.h"
#include "PosixFile.h"

namespace ds {

namespace {

static_assert(SecretKey::Size == crypto_secretbox_KEYBYTES);

// Writes a fresh key to a private temporary file and links it into place, so that the key file
// appears whole or not at all, and a key that another process made first is kept.
void CreateKeyFile(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    if (!MakePrivateFolders(folder)) {
        throw SecretError("Cannot create the folder " + folder.string() + " for the key file");
    }
    std::string pattern = (folder / ".secret.key.XXXXXX").string();
    UniqueFd fd(file_calls::MakeTemporary(pattern.data()));  // mode 0600
    if (fd.get() < 0) {
        throw SecretError("Cannot create the key file " + file.string());
    }
    std::array<unsigned char, SecretKey::Size> key{};
    randombytes_buf(key.data(), key.size());
    const bool written = WriteFullyWith(file_calls::Write, fd.get(), key.data(), key.size());
    sodium_memzero(key.data(), key.size());
    const bool stored = written && file_calls::Sync(fd.get()) == 0 && fd.close() &&
                        (file_calls::Link(pattern.c_str(), file.c_str()) == 0 || errno == EEXIST);
    ::unlink(pattern.c_str());
    if (!stored) {
        throw SecretError("Cannot create the key file " + file.string());
    }
}

}  // namespace

void InitSodium() {
    if (sodium_init() < 0) {
        throw SecretError("The cryptography library cannot be initialised");
    }
}

std::filesystem::path DefaultKeyFilePath() {
    const std::filesystem::path folder = UserConfigurationFolder();
    if (folder.empty()) {
        throw SecretError("No home folder is known for the key file");
    }
    return folder / "secret.key";
}

SecretKey SecretKey::load(const std::filesystem::path& file) {
    InitSodium();
    const std::string name = file.string();
    // Without blocking, so that a pipe or a device in its place is refused below, not waited on.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        throw SecretError("Cannot open the key file " + name);
    }
    if (!S_ISREG(status.st_mode)) {
        throw SecretError("The key file " + name + " is not a regular file");
    }
    if (status.st_uid != ::geteuid()) {
        throw SecretError("The key file " + name + " belongs to another user");
    }
    if ((status.st_mode & 077) != 0) {
        throw SecretError("The key file " + name +
                          " is open to other users; only its owner may have access (mode 600)");
    }
    if (status.st_size != static_cast<off_t>(Size)) {
        throw SecretError("The key file " + name + " does not hold a key of 32 bytes");
    }
    SecretKey key;
    if (!ReadFully(fd.get(), key.bytes_.data(), Size)) {
        throw SecretError("Cannot read the key file " + name);
    }
    return key;
}

SecretKey SecretKey::loadOrCreate(const std::filesystem::path& file) {
    InitSodium();
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 && errno == ENOENT) {
        CreateKeyFile(file);
    }
    return load(file);
}

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) {
    sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

SecretKey::~SecretKey() {
    sodium_memzero(bytes_.data(), bytes_.size());
}

}  // namespace ds
