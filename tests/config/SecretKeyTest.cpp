// The per-user key file: where it lives, how it is created, and which files are refused.
#include "SecretKey.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "PasswordProtection.h"

namespace ds {
namespace {

using testing::ModeOf;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteBytes;

TEST(SecretKey, FileLivesInTheUsersConfigFolder) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/conf", "/x/conf/datascript/secret.key"},
        {std::nullopt, "/home/u/.config/datascript/secret.key"},
        {"", "/home/u/.config/datascript/secret.key"},
        {"relative/conf", "/home/u/.config/datascript/secret.key"},  // not absolute: ignored
    };
    ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(DefaultKeyFilePath(), c.expected) << c.xdg.value_or("(unset)");
    }
}

TEST(SecretKey, CreatedOnFirstUseForItsOwnerOnly) {
    TempFolder folder;
    const auto file = folder / "conf" / "datascript" / "secret.key";
    const mode_t old = ::umask(0);  // the modes must not depend on a strict umask
    const std::string sealed = ProtectPassword("pw", SecretKey::loadOrCreate(file));
    ::umask(old);

    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
    EXPECT_EQ(std::filesystem::file_size(file), 32u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    // Later uses read the same key.
    EXPECT_EQ(RevealPassword(sealed, SecretKey::loadOrCreate(file)), "pw");
    EXPECT_EQ(RevealPassword(sealed, SecretKey::load(file)), "pw");
}

TEST(SecretKey, LoadDoesNotCreate) {
    TempFolder folder;
    const auto file = folder / "datascript" / "secret.key";
    EXPECT_THROW(SecretKey::load(file), SecretError);
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(SecretKey, RefusesUnsafeOrDamagedFiles) {
    struct Case {
        const char* name;
        mode_t mode;
        std::size_t size;
        bool accepted;
    };
    const Case cases[] = {
        {"owner read and write", 0600, 32, true},
        {"owner read only", 0400, 32, true},
        {"group may read", 0640, 32, false},
        {"others may read", 0604, 32, false},
        {"group may write", 0620, 32, false},
        {"others may write", 0602, 32, false},
        {"too short", 0600, 31, false},
        {"too long", 0600, 33, false},
        {"empty", 0600, 0, false},
    };
    TempFolder folder;
    const auto file = folder / "secret.key";
    for (const Case& c : cases) {
        std::filesystem::remove(file);
        WriteBytes(file, std::string(c.size, 'k'));
        ::chmod(file.c_str(), c.mode);
        if (c.accepted) {
            EXPECT_NO_THROW(SecretKey::load(file)) << c.name;
        } else {
            EXPECT_THROW(SecretKey::load(file), SecretError) << c.name;
            // An existing file is never replaced by a fresh key.
            EXPECT_THROW(SecretKey::loadOrCreate(file), SecretError) << c.name;
            EXPECT_EQ(std::filesystem::file_size(file), c.size) << c.name;
        }
    }
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    ::chmod(file.c_str(), 0700);
    EXPECT_THROW(SecretKey::load(file), SecretError) << "a folder";
}

}  // namespace
}  // namespace ds
