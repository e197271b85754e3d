// The user's key on Windows is DPAPI's: Windows keeps it for the user, so there is no key file
// and a SecretKey only stands for the current user.
#include "SecretKey.h"

#include "ConfigurationFolder.h"
#include "WipeBytes.h"

namespace ds {

std::filesystem::path DefaultKeyFilePath() {
    return {};
}

SecretKey SecretKey::load(const std::filesystem::path&) {
    return SecretKey();
}

SecretKey SecretKey::loadOrCreate(const std::filesystem::path&) {
    return SecretKey();
}

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) {
    WipeBytes(other.bytes_.data(), other.bytes_.size());
}

SecretKey::~SecretKey() {
    WipeBytes(bytes_.data(), bytes_.size());
}

}  // namespace ds
