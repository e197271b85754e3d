#include "ChineseDetail.h"

#include <optional>
#include <regex>
#include <vector>

namespace ds {

namespace {

struct Translation {
    std::regex english;
    const char* chinese;  // $1, $2: the captured names and values
};

// Each pattern matches a whole text of the tool's own; the longest ones first where one could
// be the beginning of another.
const std::vector<Translation>& Translations() {
    static const std::vector<Translation> table = [] {
        const std::pair<const char*, const char*> rows[] = {
            // Connection strings and the ODBC driver's setup.
            {R"re(The connection string names no server \(Data Source\))re",
             "连接字符串中没有指定服务器（Data Source）"},
            {R"re(The connection string cannot be read: an entry has no "=")re",
             "无法读取连接字符串：有一项没有“=”"},
            {R"re(The connection string cannot be read: a quoted value is not closed)re",
             "无法读取连接字符串：引号中的值没有结束"},
            {R"re(The connection string cannot be read: text follows a quoted value)re",
             "无法读取连接字符串：引号中的值后面还有文字"},
            {R"re(The connection string cannot be read, so its password cannot be protected)re",
             "无法读取连接字符串，因此无法保护其中的密码"},
            {R"re(The provider "(.*)" is not supported; use SQLOLEDB\.1 or a SQL Server provider)re",
             "不支持提供程序“$1”；请使用 SQLOLEDB.1 或 SQL Server 的提供程序"},
            {R"re(No SQL Server ODBC driver is installed \(looked for (.*)\))re",
             "没有安装 SQL Server 的 ODBC 驱动程序（查找过 $1）"},
            {R"re(The connection string entry "(.*)" is not supported; name the server with Data Source)re",
             "不支持连接字符串项“$1”；请用 Data Source 指定服务器"},
            {R"re(The connection string entry "(.*)" cannot be passed to the ODBC driver)re",
             "连接字符串项“$1”不能交给 ODBC 驱动程序"},
            {R"re(The connection string's (.*) value "(.*)" is not supported; use SSPI)re",
             "不支持连接字符串中 $1 的值“$2”；请使用 SSPI"},
            {R"re(The ODBC connection string is too long)re", "ODBC 连接字符串太长"},
            {R"re(The driver name holds "\}", which FreeTDS cannot be given)re",
             "驱动程序名称中含有“}”，FreeTDS 无法接受"},
            {R"re((.*) holds "\}" together with ";", a leading "\{" or blanks at its ends, which the FreeTDS driver cannot be given)re",
             "$1 中同时含有“}”和“;”、开头的“{”或首尾空格，FreeTDS 驱动程序无法接受"},
            {R"re(Operation canceled)re", "操作已取消"},
            {R"re(Text is not valid UTF-8 and cannot be sent to the database)re",
             "文字不是有效的 UTF-8，无法发送给数据库"},
            // Files.
            {R"re(Cannot create file (.*))re", "无法创建文件 $1"},
            {R"re(Cannot open file (.*))re", "无法打开文件 $1"},
            {R"re(Cannot delete file (.*))re", "无法删除文件 $1"},
            {R"re(Stream write error)re", "写入文件出错"},
            {R"re(Conn\.ini holds no line)re", "Conn.ini 中没有任何一行"},
            {R"re((.*) is a folder)re", "$1 是文件夹"},
            {R"re((.*) is a device, a pipe or a socket, not a regular file)re",
             "$1 是设备、管道或套接字，不是普通文件"},
            {R"re((.*) is not a regular file)re", "$1 不是普通文件"},
            {R"re((.*) is larger than (\d+) MiB)re", "$1 大于 $2 MiB"},
            {R"re(The connection string holds a line break or a NUL character, which (.*) cannot keep)re",
             "连接字符串中含有换行符或 NUL 字符，$1 无法保存"},
            {R"re(No home folder is known for the configuration files)re",
             "不知道配置文件所在的主文件夹"},
            {R"re(Cannot find the folder of the program: (.*))re", "找不到程序所在的文件夹：$1"},
            {R"re(ScriptOptions\.ini: "(.*)" has no "=")re", "ScriptOptions.ini：“$1”没有“=”"},
            {R"re(ScriptOptions\.ini: "(.*)" needs true or false)re",
             "ScriptOptions.ini：“$1”的值应为 true 或 false"},
            {R"re(ScriptOptions\.ini: "(.*)" needs a whole number from (\d+) to (\d+))re",
             "ScriptOptions.ini：“$1”的值应为 $2 到 $3 之间的整数"},
            // The password key.
            {R"re(No home folder is known for the key file)re", "不知道密钥文件所在的主文件夹"},
            {R"re(Cannot create the folder (.*) for the key file)re",
             "无法为密钥文件创建文件夹 $1"},
            {R"re(Cannot create the key file (.*))re", "无法创建密钥文件 $1"},
            {R"re(Cannot open the key file (.*))re", "无法打开密钥文件 $1"},
            {R"re(Cannot read the key file (.*))re", "无法读取密钥文件 $1"},
            {R"re(The key file (.*) is not a regular file)re", "密钥文件 $1 不是普通文件"},
            {R"re(The key file (.*) belongs to another user)re", "密钥文件 $1 属于另一个用户"},
            {R"re(The key file (.*) is open to other users; only its owner may have access \(mode 600\))re",
             "其他用户也能访问密钥文件 $1；只能由其所有者访问（权限 600）"},
            {R"re(The key file (.*) does not hold a key of 32 bytes)re",
             "密钥文件 $1 中没有 32 字节的密钥"},
            {R"re(The cryptography library cannot be initialised)re", "无法初始化加密库"},
            {R"re(The protected password cannot be turned back with this user's key)re",
             "无法用此用户的密钥还原受保护的密码"},
            {R"re(The password cannot be protected)re", "无法保护密码"},
            // Reading a table.
            {R"re(The catalogue lists no insertable columns for table (.*), although the table has rows)re",
             "系统目录中没有表 $1 可插入的列，但该表有数据行"},
        };
        std::vector<Translation> built;
        for (const auto& [english, chinese] : rows) {
            built.push_back({std::regex(english), chinese});
        }
        return built;
    }();
    return table;
}

// The line in Chinese when it is one of the tool's texts as a whole; nullopt otherwise.
std::optional<std::string> Translated(const std::string& line) {
    for (const Translation& t : Translations()) {
        if (std::regex_match(line, t.english)) {
            return std::regex_replace(line, t.english, t.chinese);
        }
    }
    return std::nullopt;
}

std::string TranslatedLine(const std::string& line) {
    // A file failure: the tool's message, ": ", and the reason (the operating system's, or the
    // tool's own refusal).
    for (std::size_t colon = line.find(": "); colon != std::string::npos;
         colon = line.find(": ", colon + 1)) {
        if (std::optional<std::string> head = Translated(line.substr(0, colon))) {
            const std::string reason = line.substr(colon + 2);
            return *head + "：" + Translated(reason).value_or(reason);
        }
    }
    return Translated(line).value_or(line);
}

}  // namespace

std::string ChineseDetail(std::string_view detail) {
    std::string out;
    std::size_t start = 0;
    while (start <= detail.size()) {
        const std::size_t end = detail.find('\n', start);
        std::string line(detail.substr(start, end == std::string_view::npos ? end : end - start));
        const bool carriageReturn = !line.empty() && line.back() == '\r';
        if (carriageReturn) {
            line.pop_back();
        }
        out += TranslatedLine(line);
        if (carriageReturn) {
            out += '\r';
        }
        if (end == std::string_view::npos) {
            break;
        }
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace ds
