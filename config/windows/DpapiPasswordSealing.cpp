// The Windows form of a protected password: CryptProtectData for the current user (DPAPI), the
// blob written as URL-safe base64 without padding after "dpapi1:".
#include <windows.h>
// dpapi.h needs windows.h first.
#include <dpapi.h>

#include <string>
#include <vector>

#include "PasswordProtection.h"
#include "WipeBytes.h"

namespace ds {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Binds the blobs to their use: a blob that another program protected does not open here.
constexpr char Purpose[] = "datascript Conn.ini password";

[[noreturn]] void CannotReveal() {
    throw SecretError("The protected password cannot be turned back for this Windows user");
}

std::string EncodeBase64(const unsigned char* data, std::size_t size) {
    std::string text;
    text.reserve((size * 4 + 2) / 3);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t n = std::min<std::size_t>(3, size - i);
        const unsigned value = (unsigned{data[i]} << 16) |
                               (n > 1 ? unsigned{data[i + 1]} << 8 : 0) |
                               (n > 2 ? unsigned{data[i + 2]} : 0);
        for (std::size_t k = 0; k <= n; ++k) {
            text.push_back(Alphabet[(value >> (18 - 6 * k)) & 0x3F]);
        }
    }
    return text;
}

// False for a character outside the alphabet, a length no encoding gives, or unused bits set.
bool DecodeBase64(std::string_view text, std::vector<unsigned char>& out) {
    if (text.size() % 4 == 1) {
        return false;
    }
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const char* at = std::char_traits<char>::find(Alphabet, 64, c);
        if (!at) {
            return false;
        }
        value = (value << 6) | static_cast<unsigned>(at - Alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(value >> bits));
            value &= (1u << bits) - 1;
        }
    }
    return value == 0;
}

DATA_BLOB Blob(const void* data, std::size_t size) {
    return DATA_BLOB{static_cast<DWORD>(size), static_cast<BYTE*>(const_cast<void*>(data))};
}

}  // namespace

std::string ProtectPassword(std::string_view password, const SecretKey&) {
    DATA_BLOB plain = Blob(password.data(), password.size());
    DATA_BLOB entropy = Blob(Purpose, sizeof Purpose - 1);
    DATA_BLOB sealed{};
    if (!::CryptProtectData(&plain, L"datascript", &entropy, nullptr, nullptr,
                            CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
        throw SecretError("The password cannot be protected for this Windows user");
    }
    std::string text = std::string(ProtectedPrefix) + EncodeBase64(sealed.pbData, sealed.cbData);
    ::LocalFree(sealed.pbData);
    return text;
}

std::string RevealPassword(std::string_view value, const SecretKey&) {
    RefuseOtherPlatformsForm(value);
    if (!value.starts_with(ProtectedPrefix)) {
        CannotReveal();
    }
    std::vector<unsigned char> sealed;
    if (!DecodeBase64(value.substr(ProtectedPrefix.size()), sealed) || sealed.empty()) {
        CannotReveal();
    }
    DATA_BLOB in = Blob(sealed.data(), sealed.size());
    DATA_BLOB entropy = Blob(Purpose, sizeof Purpose - 1);
    DATA_BLOB plain{};
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &plain)) {
        CannotReveal();
    }
    std::string password(reinterpret_cast<const char*>(plain.pbData), plain.cbData);
    WipeBytes(plain.pbData, plain.cbData);
    ::LocalFree(plain.pbData);
    return password;
}

}  // namespace ds
