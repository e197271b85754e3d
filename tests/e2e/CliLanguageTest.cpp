// The language of datascript-cli's messages, through FreeTDS against the protocol test server:
// under a zh_* locale the help, the usage errors, the failures and the progress in the window's
// Chinese, the window's fixed messages exactly as the window shows them; under any other locale
// English; the scripts and lists the same bytes in both.
#include <gtest/gtest.h>

#include "CliProcess.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "UserTables.h"

namespace ds::e2e {
namespace {

const std::string Chinese = "LANG=zh_CN.UTF-8";
const std::string Locales = std::string("LOCPATH=") + DS_TEST_LOCALES;

class CliLanguage : public ServedFixtureTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(std::filesystem::path(DS_TEST_LOCALES) / "zh_CN.UTF-8" /
                                     "LC_CTYPE")) {
            GTEST_SKIP() << "no zh_CN.UTF-8 locale could be made (Debian's locales)";
        }
        serve(KeysFixture());
    }

    CliResult run(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& language) {
        std::vector<std::string> all = {"-S",  server_->dataSource(), "-U", FixtureUser, "-d",
                                        "Keys"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = language;
        environment.push_back(std::string("DATASCRIPT_PASSWORD=") + FixturePassword);
        environment.push_back(Locales);
        return RunCliProgram(folder(), all, environment);
    }
};

TEST_F(CliLanguage, ChineseUnderAChineseLocaleAndEnglishOtherwise) {
    if (IsSkipped()) {
        return;
    }
    const std::vector<std::string> english = {"LANG=C.UTF-8"};
    const std::vector<std::string> chinese = {Chinese};
    // The help.
    const CliResult help = RunCliProgram(folder(), {"insert-script", "--help"}, {Chinese, Locales});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("用法：datascript-cli [CONNECTION] insert-script [OPTIONS] [TABLE...]"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("在一个 SNAPSHOT 隔离级别的事务中读取所有表"), std::string::npos)
        << help.out;
    EXPECT_EQ(help.out.find("read every table in one transaction"), std::string::npos);
    // Lists and scripts are the same bytes; the progress speaks the language.
    const CliResult englishScript = run({"insert-script", "B"}, english);
    const CliResult chineseScript = run({"insert-script", "B"}, chinese);
    ASSERT_EQ(chineseScript.exitCode, 0) << chineseScript.err;
    EXPECT_EQ(chineseScript.out, englishScript.out);
    EXPECT_NE(englishScript.err.find("2 tables, "), std::string::npos) << englishScript.err;
    EXPECT_NE(chineseScript.err.find("2 个表，"), std::string::npos) << chineseScript.err;
    EXPECT_EQ(run({"tables"}, chinese).out, run({"tables"}, english).out);

    // A failure: the window's fixed message exactly as the window shows it, the cause as the
    // driver worded it.
    const auto failing = [&](const std::vector<std::string>& language) {
        return RunCliProgram(folder(), {"-S", "127.0.0.1,1", "-U", "sa", "-l", "2", "tables"}, [&] {
            std::vector<std::string> e = language;
            e.insert(e.end(), {"DATASCRIPT_PASSWORD=x", Locales});
            return e;
        }());
    };
    const CliResult chineseFailure = failing(chinese);
    EXPECT_EQ(chineseFailure.exitCode, 1);
    EXPECT_TRUE(chineseFailure.err.starts_with(std::string("datascript-cli: ") +
                                               std::string(DatabaseConnectionFailedMessage) + ": "))
        << chineseFailure.err;
    const CliResult englishFailure = failing(english);
    EXPECT_TRUE(
        englishFailure.err.starts_with("datascript-cli: connecting to the database failed: "))
        << englishFailure.err;
    // A usage error and the command line's own failures.
    const CliResult usage = run({"insert-script", "--jobs", "0", "B"}, chinese);
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("--jobs: “0”不是 1 到 64 之间的整数"), std::string::npos) << usage.err;
    EXPECT_NE(usage.err.find("运行“datascript-cli --help”查看更多信息。"), std::string::npos)
        << usage.err;
    const CliResult unknown = run({"insert-script", "Nope"}, chinese);
    EXPECT_NE(unknown.err.find("未知的表：“Nope”不是数据库中的用户表"), std::string::npos)
        << unknown.err;
    // Another locale's name, or one the system lacks, is English.
    const CliResult other = run({"insert-script", "Nope"}, {"LANG=fr_FR.UTF-8"});
    EXPECT_NE(other.err.find("unknown table: \"Nope\" is not a user table of the database"),
              std::string::npos)
        << other.err;
}

}  // namespace
}  // namespace ds::e2e
