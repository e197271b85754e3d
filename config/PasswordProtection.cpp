#include "PasswordProtection.h"

#include <sodium.h>

#include <vector>

#include "ConnectionString.h"
#include "PasswordEntries.h"

namespace ds {

namespace {

constexpr int Base64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr std::size_t Overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

// Replaces the values at `values` (in line order) with what `replace` gives for each.
template <typename Replace>
std::string ReplaceValues(std::string_view line, const std::vector<PasswordValue>& values,
                          Replace replace) {
    std::string out;
    out.reserve(line.size() + values.size() * 64);
    std::size_t copied = 0;
    for (const PasswordValue& value : values) {
        out.append(line.substr(copied, value.begin - copied));
        std::string replacement = replace(value);
        out.append(replacement);
        WipeString(replacement);
        copied = value.end;
    }
    out.append(line.substr(copied));
    return out;
}

[[noreturn]] void CannotReveal() {
    throw SecretError("The protected password cannot be turned back with this user's key");
}

}  // namespace

bool IsProtectedValue(std::string_view value) {
    return value.starts_with(ProtectedPrefix);
}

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
    if (!IsProtectedValue(value)) {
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

std::string ProtectConnectionLine(std::string_view line, const KeySource& key) {
    const std::vector<PasswordValue> values = FindPasswordValues(line);
    if (values.empty()) {
        return std::string(line);
    }
    const SecretKey& secret = key();
    return ReplaceValues(line, values,
                         [&](const PasswordValue& v) { return ProtectPassword(v.text, secret); });
}

std::string RevealConnectionLine(std::string_view line, const KeySource& key) {
    const std::vector<PasswordValue> values = FindPasswordValues(line);
    const SecretKey* secret = nullptr;
    return ReplaceValues(line, values, [&](const PasswordValue& v) {
        if (!IsProtectedValue(v.text)) {
            return std::string(line.substr(v.begin, v.end - v.begin));
        }
        if (!secret) {
            secret = &key();
        }
        std::string password = RevealPassword(v.text, *secret);
        std::string quoted = ConnectionString::quoteValue(password);
        WipeString(password);
        return quoted;
    });
}

void WipeString(std::string& text) {
    sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace ds
