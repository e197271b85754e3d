// The protected form of the password and its place in the connection-string line.
#include "PasswordProtection.h"

#include <gtest/gtest.h>

#include <regex>

#include "ConfigTestSupport.h"

namespace ds {
namespace {

using testing::TempFolder;

class PasswordProtection : public ::testing::Test {
protected:
    const SecretKey& key() {
        ++keyRequests;
        return mine;
    }
    KeySource source() {
        return [this]() -> const SecretKey& { return key(); };
    }

    TempFolder folder;
    SecretKey mine = SecretKey::loadOrCreate(folder / "mine" / "secret.key");
    SecretKey other = SecretKey::loadOrCreate(folder / "other" / "secret.key");
    int keyRequests = 0;
};

// The line with every protected value written as {P}.
std::string Masked(const std::string& line) {
    static const std::regex Protected("ds1:[A-Za-z0-9_-]+");
    return std::regex_replace(line, Protected, "{P}");
}

TEST_F(PasswordProtection, ProtectedFormRoundTripsAndHoldsNoDelimiter) {
    const std::string passwords[] = {"",
                                     "pw",
                                     "a;b=c",
                                     "say \"hi\" it's",
                                     " padded ",
                                     "口令🔑",
                                     std::string(500, 'x'),
                                     "ds1:looks protected",
                                     std::string("nul\0inside", 10)};
    for (const std::string& password : passwords) {
        const std::string sealed = ProtectPassword(password, mine);
        EXPECT_TRUE(sealed.starts_with("ds1:")) << sealed;
        EXPECT_EQ(Masked(sealed), "{P}") << sealed;  // no ";", "=", quote, blank, break or NUL
        EXPECT_EQ(RevealPassword(sealed, mine), password);
        EXPECT_NE(ProtectPassword(password, mine), sealed) << "a fresh nonce each time";
        EXPECT_THROW(RevealPassword(sealed, other), SecretError) << "another user's key";
    }
}

TEST_F(PasswordProtection, AlteredValuesAreRefused) {
    const std::string sealed = ProtectPassword("secret", mine);
    std::string flipped = sealed;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    for (const std::string& value :
         {flipped, sealed.substr(0, sealed.size() - 1), sealed + "A", sealed + "=",
          std::string("ds1:"), std::string("ds1:!!!!"), sealed.substr(4)}) {
        EXPECT_THROW(RevealPassword(value, mine), SecretError) << value;
    }
}

TEST_F(PasswordProtection, LinesKeepEveryByteButThePasswords) {
    struct Case {
        const char* line;
        const char* masked;    // after protecting
        const char* revealed;  // after turning back
        std::vector<std::string> passwords;
    };
    const Case cases[] = {
        {"Provider=SQLOLEDB.1;Password=pw1;Persist Security Info=True;User ID=sa;Initial "
         "Catalog=Shop;Data Source=srv",
         "Provider=SQLOLEDB.1;Password={P};Persist Security Info=True;User ID=sa;Initial "
         "Catalog=Shop;Data Source=srv",
         nullptr,
         {"pw1"}},
        {"PASSWORD = pw ;User ID=u", "PASSWORD = {P} ;User ID=u", nullptr, {"pw"}},
        {"Password=\"a;b\";User ID=u", "Password={P};User ID=u", nullptr, {"a;b"}},
        {"Password='it''s'", "Password={P}", "Password=\"it's\"", {"it's"}},
        {"Password=a=b;Data Source=s", "Password={P};Data Source=s", nullptr, {"a=b"}},
        {"Password=\"=x\";Data Source=s", "Password={P};Data Source=s", nullptr, {"=x"}},
        {"Provider=SQLOLEDB.1;Password=;Persist Security Info=True",
         "Provider=SQLOLEDB.1;Password={P};Persist Security Info=True",
         nullptr,
         {""}},
        {"Data Source=s;Password=密码", "Data Source=s;Password={P}", nullptr, {"密码"}},
        {"Password=one;User ID=u;password=two",
         "Password={P};User ID=u;password={P}",
         nullptr,
         {"one", "two"}},
        // The ODBC key for the password, which the engine also connects with.
        {"Data Source=s;PWD=odbc1;UID=sa", "Data Source=s;PWD={P};UID=sa", nullptr, {"odbc1"}},
        {"pwd=\"x;y\";Pwd = z ", "pwd={P};Pwd = {P} ", nullptr, {"x;y", "z"}},
    };
    for (const Case& c : cases) {
        const std::string protectedLine = ProtectConnectionLine(c.line, source());
        EXPECT_EQ(Masked(protectedLine), c.masked) << c.line;
        for (const std::string& password : c.passwords) {
            // Outside its protected values (random text that may hold any short password by
            // chance), the line shows no password.
            if (!password.empty()) {
                EXPECT_EQ(Masked(protectedLine).find(password), std::string::npos) << protectedLine;
            }
        }
        EXPECT_EQ(RevealConnectionLine(protectedLine, source()), c.revealed ? c.revealed : c.line);
    }
}

TEST_F(PasswordProtection, LinesWithoutPasswordNeedNoKey) {
    for (const char* line :
         {"",
          "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
          "Initial Catalog= Shop;Data Source=srv",
          "Password2=x;MyPassword=y;Pass==word=z;PWDX=a;XPWD=b"}) {
        EXPECT_EQ(ProtectConnectionLine(line, source()), line);
        EXPECT_EQ(RevealConnectionLine(line, source()), line);
    }
    // Plain passwords are kept as they stand when reading.
    for (const char* line : {"Password= plain ;X=1", "Password=\"a;b\"", "Password=a=b"}) {
        EXPECT_EQ(RevealConnectionLine(line, source()), line);
    }
    EXPECT_EQ(keyRequests, 0);
}

TEST_F(PasswordProtection, UnreadableLinesAndForeignValuesFail) {
    // A line that does not parse is refused rather than written with its password in the clear.
    for (const char* line : {"Password=\"open", "Password=\"a\"b;X=1", "X=1;Password"}) {
        EXPECT_THROW(ProtectConnectionLine(line, source()), SecretError) << line;
    }
    const std::string foreign = "Data Source=s;Password=" + ProtectPassword("pw", other);
    for (const std::string& line : {foreign, std::string("Password=ds1:garbage")}) {
        EXPECT_THROW(RevealConnectionLine(line, source()), SecretError) << line;
    }
}

}  // namespace
}  // namespace ds
