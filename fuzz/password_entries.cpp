// The password entries of a Conn.ini line. Promises: protecting a line that can be read puts
// every password (Password or PWD) into the protected form, which holds none of the characters
// that would break the line, and turning the line back gives the same passwords.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "PasswordEntries.h"
#include "PasswordProtection.h"
#include "SecretKey.h"

namespace {

std::optional<ds::SecretKey> key;

// A key of fixed bytes in a private file, as the user's key file is kept.
void MakeKey() {
    std::string folder = (std::filesystem::temp_directory_path() / "ds-fuzz-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::abort();
    }
    const std::filesystem::path file = std::filesystem::path(folder) / "secret.key";
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(ds::SecretKey::Size, 'k');
    }
    ::chmod(file.c_str(), 0600);
    key.emplace(ds::SecretKey::load(file));
    std::filesystem::remove_all(folder);
}

std::vector<std::string> Passwords(std::string_view line) {
    std::vector<std::string> texts;
    for (const ds::PasswordValue& value : ds::FindPasswordValues(line)) {
        texts.push_back(value.text);
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> passwords;
    try {
        passwords = Passwords(line);
    } catch (const ds::SecretError&) {
        return 0;  // a line that cannot be read is refused, never written half protected
    }
    const ds::KeySource source = []() -> const ds::SecretKey& { return *key; };
    const std::string protectedLine = ds::ProtectConnectionLine(line, source);
    const std::vector<ds::PasswordValue> sealed = ds::FindPasswordValues(protectedLine);
    FUZZ_CHECK(sealed.size() == passwords.size());
    for (const ds::PasswordValue& value : sealed) {
        FUZZ_CHECK(ds::IsProtectedValue(value.text));
        FUZZ_CHECK(value.text.find_first_of(std::string_view(";=\"' \r\n\0", 9)) ==
                   std::string::npos);
    }
    FUZZ_CHECK(Passwords(ds::RevealConnectionLine(protectedLine, source)) == passwords);
    return 0;
}
