// Which folder holds the configuration files: the program's own in a build tree, the user's
// configuration folder in an installation.
#include "ConfigurationFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "LineFile.h"

namespace ds {
namespace {

using testing::ModeOf;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteBytes;

// A prefix with bin/ and, when `installed`, the marker that the install rules put in share/.
std::filesystem::path MakePrefix(const TempFolder& root, bool installed) {
    const auto bin = root / "prefix" / "bin";
    std::filesystem::create_directories(bin);
    if (installed) {
        std::filesystem::create_directories(root / "prefix" / "share" / "datascript");
        WriteBytes(root / "prefix" / "share" / "datascript" / "installed", "");
    }
    return bin;
}

TEST(ConfigurationFolder, BesideTheProgramUnlessInstalled) {
    struct Case {
        const char* name;
        bool installed;
        std::optional<std::string> xdg;  // below the test's root; nullopt: unset
        std::string expected;            // below the test's root; empty: the program folder
    };
    const Case cases[] = {
        {"build tree", false, "xdg", ""},
        {"installed, XDG_CONFIG_HOME set", true, "xdg", "xdg/datascript"},
        {"installed, XDG_CONFIG_HOME unset", true, std::nullopt, "home/.config/datascript"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        const auto bin = MakePrefix(root, c.installed);
        ScopedEnv home("HOME", (root / "home").string());
        ScopedEnv xdg("XDG_CONFIG_HOME",
                      c.xdg ? std::optional((root / *c.xdg).string()) : std::nullopt);
        const mode_t old = ::umask(0);
        const auto folder = ConfigurationFolder(bin);
        ::umask(old);

        EXPECT_EQ(IsInstalledProgramFolder(bin), c.installed);
        if (c.expected.empty()) {
            EXPECT_EQ(folder, bin);
            EXPECT_FALSE(std::filesystem::exists(root / "xdg"));  // nothing made for the user
        } else {
            EXPECT_EQ(folder, root / c.expected);
            EXPECT_TRUE(std::filesystem::is_directory(folder));
            EXPECT_EQ(ModeOf(folder), 0700u);
            EXPECT_EQ(ModeOf(folder.parent_path()), 0700u);
        }
        // Nothing is ever made in the installation's own folders.
        EXPECT_TRUE(std::filesystem::is_empty(bin));
    }
}

TEST(ConfigurationFolder, InstalledWithoutAUsableFolder) {
    TempFolder root;
    const auto bin = MakePrefix(root, true);
    // A configuration folder that cannot be made is still the answer: the save names it.
    WriteBytes(root / "blocked", "a file, not a folder");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (root / "blocked").string());
        EXPECT_EQ(ConfigurationFolder(bin), root / "blocked" / "datascript");
    }
    // The marker must be a file: a folder of that name marks nothing.
    TempFolder other;
    const auto otherBin = MakePrefix(other, false);
    std::filesystem::create_directories(otherBin / InstallationMarker);
    EXPECT_FALSE(IsInstalledProgramFolder(otherBin));
    EXPECT_EQ(ConfigurationFolder(otherBin), otherBin);
}

}  // namespace
}  // namespace ds
