// The per-user key that protects the password kept in Conn.ini: 32 random bytes in
// $XDG_CONFIG_HOME/datascript/secret.key (else ~/.config/datascript/secret.key), readable by its
// owner only. On Windows the key is DPAPI's, which Windows keeps for the user: there is no key
// file, and a SecretKey only stands for the current user (windows/SecretKey.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <stdexcept>

namespace ds {

// A failure of the password protection: the key file is missing, unsafe or damaged, or a
// protected value cannot be made or turned back. Its text names no secret.
class SecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Initialises libsodium (safe to call any number of times). Throws SecretError.
void InitSodium();

// The key file of the current user. Throws SecretError when neither XDG_CONFIG_HOME nor a home
// folder is known.
std::filesystem::path DefaultKeyFilePath();

class SecretKey {
public:
    static constexpr std::size_t Size = 32;

    // Reads the key file. Throws SecretError when it is missing or unreadable, is not a regular
    // file owned by the current user, lets group or others read or write it, or does not hold
    // exactly Size bytes.
    static SecretKey load(const std::filesystem::path& file);
    // The same, but creates the key first when the file does not exist: fresh random bytes,
    // file mode 0600, missing folders made with mode 0700.
    static SecretKey loadOrCreate(const std::filesystem::path& file);

    // Moving leaves the source's bytes overwritten.
    SecretKey(SecretKey&& other) noexcept;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    // Overwrites the key bytes.
    ~SecretKey();

    const unsigned char* data() const { return bytes_.data(); }

private:
    SecretKey() = default;

    std::array<unsigned char, Size> bytes_{};
};

}  // namespace ds
