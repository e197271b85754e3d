// The Linux form of a protected password: libsodium's crypto_secretbox under the user's key.
#include <sodium.h>

#include <vector>

#include "PasswordProtection.h"

namespace ds {

namespace {

constexpr int Base64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr std::size_t Overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

[[noreturn]] void CannotReveal() {
    throw SecretError("The protected password cannot be turned back with this user's key");
}

}  // namespace

std::string ProtectPassword(std::string_view password, const SecretKey& key) {
    InitSodium();
    std::vector<unsigned char> sealed(Overhead + password.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(password.data()),
                              password.size(), nonce, key.data()) != 0) {
        throw SecretError("The password cannot be protected");
    }
    std::string text(sodium_base64_encoded_len(sealed.size(), Base64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), Base64Variant);
    text.resize(text.find('\0'));
    return std::string(ProtectedPrefix) + text;
}

std::string RevealPassword(std::string_view value, const SecretKey& key) {
    InitSodium();
    RefuseOtherPlatformsForm(value);
    if (!value.starts_with(ProtectedPrefix)) {
        CannotReveal();
    }
    const std::string_view text = value.substr(ProtectedPrefix.size());
    std::vector<unsigned char> sealed(text.size() * 3 / 4 + 1);
    std::size_t size = 0;
    const char* end = nullptr;
    if (sodium_base642bin(sealed.data(), sealed.size(), text.data(), text.size(), nullptr, &size,
                          &end, Base64Variant) != 0 ||
        end != text.data() + text.size() || size < Overhead) {
        CannotReveal();
    }
    std::vector<unsigned char> plain(size - Overhead);
    const unsigned char* nonce = sealed.data();
    if (crypto_secretbox_open_easy(plain.data(), nonce + crypto_secretbox_NONCEBYTES,
                                   size - crypto_secretbox_NONCEBYTES, nonce, key.data()) != 0) {
        CannotReveal();
    }
    std::string password(plain.begin(), plain.end());
    sodium_memzero(plain.data(), plain.size());
    return password;
}

}  // namespace ds
