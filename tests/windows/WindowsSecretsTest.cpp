// The password in Conn.ini on Windows: DPAPI for the current user, no key file, and the Linux
// form refused by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "ConfigFiles.h"
#include "ConnectionString.h"
#include "DatabaseError.h"
#include "DbConnection.h"
#include "PasswordProtection.h"
#include "RecordingSinks.h"
#include "SqlEngine.h"

namespace ds {
namespace {

class NoServer final : public SqlEngine {
public:
    std::shared_ptr<SqlSession> connect(const ConnectionString&) override {
        throw DatabaseError("no server here");
    }
};

const SecretKey& UsersKey() {
    static const SecretKey key = SecretKey::load({});
    return key;
}

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(WindowsSecrets, ProtectsForThisUserAndTurnsBack) {
    for (const std::string& password :
         {std::string(), std::string("s3cr3t;=\"' "), std::string("口令"), std::string(700, 'p'),
          std::string("nul\0in", 6)}) {
        const std::string sealed = ProtectPassword(password, UsersKey());
        EXPECT_TRUE(sealed.starts_with("dpapi1:")) << sealed;
        EXPECT_TRUE(std::regex_match(sealed, std::regex("dpapi1:[A-Za-z0-9_-]+"))) << sealed;
        EXPECT_NE(ProtectPassword(password, UsersKey()), sealed) << "the same text twice";
        EXPECT_EQ(RevealPassword(sealed, UsersKey()), password);
    }
}

TEST(WindowsSecrets, RefusesAlteredTextAndTheLinuxForm) {
    const std::string sealed = ProtectPassword("secret", UsersKey());
    std::string flipped = sealed;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    for (const std::string& value : {flipped, std::string("dpapi1:"), std::string("dpapi1:!!"),
                                     sealed.substr(0, sealed.size() - 5), sealed.substr(7)}) {
        EXPECT_THROW((void)RevealPassword(value, UsersKey()), SecretError) << value;
    }
    try {
        (void)RevealConnectionLine("Data Source=s;Password=ds1:AAAA", []() -> const SecretKey& {
            throw SecretError("the key was asked for");
        });
        ADD_FAILURE() << "the Linux form was taken";
    } catch (const SecretError& error) {
        EXPECT_NE(std::string(error.what()).find("Linux"), std::string::npos) << error.what();
    }
}

TEST(WindowsSecrets, ConnIniKeepsThePasswordProtectedAndLoadsItBack) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("ds-secrets-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    RecordingMessageSink messages;
    NoServer engine;
    DbConnection loaded(engine);
    SaveConfiguration(folder, {"A"}, {}, {},
                      "Provider=SQLOLEDB.1;Password=\"p;w=\"\"d\"\"\";User ID=sa", messages);
    const std::string line = FirstLine(folder / "Conn.ini");
    EXPECT_EQ(line.find("p;w"), std::string::npos) << line;
    EXPECT_TRUE(std::regex_search(line, std::regex("Password=dpapi1:[A-Za-z0-9_-]+;User ID=sa")))
        << line;
    EXPECT_EQ(LoadConnectionFile(folder, loaded, messages), ConnFileLoad::Loaded);
    EXPECT_EQ(ConnectionString::parse(loaded.connectionString()).value("Password"), "p;w=\"d\"");
    EXPECT_FALSE(std::filesystem::exists(folder / "secret.key"));

    // A Conn.ini saved on Linux fails to load, with a reason that says why.
    { std::ofstream(folder / "Conn.ini", std::ios::binary) << "Password=ds1:AAAA;User ID=sa\r\n"; }
    messages.clear();
    EXPECT_EQ(LoadConnectionFile(folder, loaded, messages), ConnFileLoad::Failed);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].detail.find("Linux"), std::string::npos)
        << messages.messages[0].detail;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ds
