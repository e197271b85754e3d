#include "PasswordProtection.h"

#include <vector>

#include "ConnectionString.h"
#include "PasswordEntries.h"
#include "WipeBytes.h"

namespace ds {

namespace {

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

}  // namespace

bool IsProtectedValue(std::string_view value) {
    return value.starts_with(KeyFileProtectedPrefix) || value.starts_with(DpapiProtectedPrefix);
}

void RefuseOtherPlatformsForm(std::string_view value) {
#ifdef _WIN32
    if (value.starts_with(KeyFileProtectedPrefix)) {
        throw SecretError(
            "The password was protected with a Linux user's key file and cannot be turned back "
            "on Windows: set the connection again");
    }
#else
    if (value.starts_with(DpapiProtectedPrefix)) {
        throw SecretError(
            "The password was protected by Windows for a Windows user (DPAPI) and cannot be "
            "turned back on Linux: set the connection again");
    }
#endif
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
        RefuseOtherPlatformsForm(v.text);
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
    WipeBytes(text.data(), text.size());
    text.clear();
}

}  // namespace ds
