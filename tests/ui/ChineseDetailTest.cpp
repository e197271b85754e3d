// The details of the window's boxes: the tool's own wording in Chinese, a driver's or the
// system's as it came.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ChineseDetail.h"
#include "ConnectionString.h"
#include "DatabaseError.h"
#include "LineFile.h"
#include "MessageSink.h"

namespace ds {
namespace {

// Texts are translated line by line, and within a line only the tool's own words change: "Cannot
// create file" is put into Chinese while the system's "Permission denied" after it stays. Paths,
// provider names and line ends are carried over as they are, and a line that is not the tool's
// passes through whole.
TEST(ChineseDetail, PutsTheToolsOwnTextsIntoChinese) {
    const struct {
        const char* name;
        std::string detail;
        std::string shown;
    } cases[] = {
        {"no server", "The connection string names no server (Data Source)",
         "连接字符串中没有指定服务器（Data Source）"},
        {"a file the system refused", "Cannot create file /ro/a.sql: Permission denied",
         "无法创建文件 /ro/a.sql：Permission denied"},
        {"a file the tool refused", "Cannot create file /tmp/d: /tmp/d is a folder",
         "无法创建文件 /tmp/d：/tmp/d 是文件夹"},
        {"a missing file", "Cannot open file /x/Conn.ini: No such file or directory",
         "无法打开文件 /x/Conn.ini：No such file or directory"},
        {"a stopped statement", "Operation canceled", "操作已取消"},
        {"the key", "The key file /h/.config/datascript/secret.key belongs to another user",
         "密钥文件 /h/.config/datascript/secret.key 属于另一个用户"},
        {"a provider",
         "The provider \"MSDASQL\" is not supported; use SQLOLEDB.1 or a SQL Server provider",
         "不支持提供程序“MSDASQL”；请使用 SQLOLEDB.1 或 SQL Server 的提供程序"},
        {"the driver's words stay",
         "[FreeTDS][SQL Server]Login failed for user 'sa'.\n[FreeTDS][SQL Server]Unable to connect",
         "[FreeTDS][SQL Server]Login failed for user 'sa'.\n[FreeTDS][SQL Server]Unable to "
         "connect"},
        {"a line of each",
         "Stream write error: No space left on device\r\n[unixODBC]Driver not found",
         "写入文件出错：No space left on device\r\n[unixODBC]Driver not found"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChineseDetail(c.detail), c.shown);
    }
}

// The texts come from the failures themselves, so that a change of their wording is caught.
TEST(ChineseDetail, KnowsTheFailuresAsTheyAreThrown) {
    // Runs a failing call and sends what it throws through FailureCause and then ChineseDetail. If
    // the call throws nothing, the fixed text returned at the end makes the comparison fail with a
    // readable reason.
    const auto cause = [](const auto& throwing) {
        try {
            throwing();
        } catch (const std::exception& failure) {
            return ChineseDetail(FailureCause(failure));
        }
        return std::string("nothing thrown");
    };
    // "Data Source" is an item without an equals sign, which the parser refuses.
    EXPECT_EQ(cause([] { ConnectionString::parse("Data Source"); }),
              "无法读取连接字符串：有一项没有“=”");
    EXPECT_EQ(cause([] { ReadLines("/nonexistent-folder/Conn.ini"); }),
              "无法打开文件 /nonexistent-folder/Conn.ini：No such file or directory");
    // Searching backwards from position 0 can match only at the start, so this pins the translated
    // opening and the path and leaves the reason after the colon open.
    EXPECT_EQ(cause([] {
                  WriteLines("/nonexistent-folder/x.sql", {"a"});
              }).rfind("无法创建文件 /nonexistent-folder/x.sql：", 0),
              0u);
}

}  // namespace
}  // namespace ds
