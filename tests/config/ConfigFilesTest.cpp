// Saving and loading the four configuration files in a temporary folder, with the user's key in
// a temporary config folder.
#include "ConfigFiles.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "ConfigTestSupport.h"
#include "DatabaseError.h"
#include "LineFile.h"
#include "SecretKey.h"
#include "TextHelpers.h"

namespace ds {
namespace {

using testing::FolderEntries;
using testing::ReadBytes;
using testing::RecordedMessage;
using testing::RecordingMessages;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::WriteBytes;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

const std::string Saved =
    "数据库连接配置已保存到配置文件Conn.ini\r\n\r\n"
    "要导出脚本的表的列表配置已保存到配置文件TablesList.ini\r\n\r\n"
    "要导出新增脚本的表的列表配置已保存到配置文件InsertTablesList.ini\r\n\r\n"
    "要导出删除的表的列表配置已保存到配置文件DeleteTablesList.ini\r\n\r\n";
const std::string LoadFailed = "加载数据库连接配置失败";

const std::string Login =
    "Provider=SQLOLEDB.1;Password=s3cr3t;Persist Security Info=True;User ID=sa;Initial "
    "Catalog=Shop;Data Source=srv";

// Lets a connection in only with the expected password; runs no statement.
class LoginEngine final : public SqlEngine {
public:
    explicit LoginEngine(std::string password) : password_(std::move(password)) {}
    std::shared_ptr<SqlSession> connect(const ConnectionString& settings) override {
        if (settings.value("Password") != password_) {
            throw DatabaseError("Login failed for user 'sa'.", "28000", 18456);
        }
        return std::make_shared<NoStatements>();
    }

private:
    class NoStatements final : public SqlSession {
    public:
        std::unique_ptr<SqlCursor> execute(const std::string&, const SqlParameters&) override {
            throw DatabaseError("no statements here");
        }
    };
    std::string password_;
};

class ConfigFiles : public ::testing::Test {
protected:
    std::string file(std::string_view name) const { return ReadBytes(folder / name); }
    bool anyFileHolds(std::string_view text) const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
            if (entry.is_regular_file() &&
                ReadBytes(entry.path()).find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void save(const std::string& connection, const Lines& chosen = {}, const Lines& insert = {},
              const Lines& remove = {}) {
        SaveConfiguration(folder, chosen, insert, remove, connection, messages);
    }
    void writeAllFour(std::string_view bytes) {
        for (auto name :
             {ConnFileName, TablesListFileName, InsertOrderFileName, DeleteOrderFileName}) {
            WriteBytes(folder / name, bytes);
        }
    }
    std::filesystem::path keyFile() const { return root / "config" / "datascript" / "secret.key"; }

    TempFolder root;
    std::filesystem::path folder = root / "app";
    ScopedUserFolders user{root.path()};
    LoginEngine engine{"s3cr3t"};
    DbConnection connection{engine};
    RecordingMessages messages;

    void SetUp() override { std::filesystem::create_directory(folder); }
};

TEST_F(ConfigFiles, SaveWritesTheFourFilesThenConfirms) {
    const std::string separator(GroupSeparator);
    save(Login, {"Orders", " blank name ", "", "Orders"}, {"Customers", "Orders", separator}, {});

    EXPECT_EQ(file("TablesList.ini"), "Orders\r\n blank name \r\n\r\nOrders\r\n");
    EXPECT_EQ(file("InsertTablesList.ini"), "Customers\r\nOrders\r\n" + separator + "\r\n");
    EXPECT_EQ(file("DeleteTablesList.ini"), "");
    const std::string conn = file("Conn.ini");
    EXPECT_TRUE(
        std::regex_match(conn, std::regex("Provider=SQLOLEDB\\.1;Password=ds1:[A-Za-z0-9_-]+;"
                                          "Persist Security Info=True;User ID=sa;Initial "
                                          "Catalog=Shop;Data Source=srv\r\n")))
        << conn;
    EXPECT_FALSE(anyFileHolds("s3cr3t"));
    EXPECT_EQ(messages.shown, (std::vector<RecordedMessage>{{"plain", Saved}}));
    EXPECT_EQ(FolderEntries(folder), (Names{"Conn.ini", "DeleteTablesList.ini",
                                            "InsertTablesList.ini", "TablesList.ini"}));
}

TEST_F(ConfigFiles, SavingTwiceGivesIdenticalListsAndAFreshProtectedValue) {
    const Lines chosen{"A", "B"}, insert{"B", std::string(GroupSeparator)}, remove{"A"};
    save(Login, chosen, insert, remove);
    const std::string lists[] = {file("TablesList.ini"), file("InsertTablesList.ini"),
                                 file("DeleteTablesList.ini")};
    const std::string firstConn = file("Conn.ini");
    save(Login, chosen, insert, remove);
    EXPECT_EQ(file("TablesList.ini"), lists[0]);
    EXPECT_EQ(file("InsertTablesList.ini"), lists[1]);
    EXPECT_EQ(file("DeleteTablesList.ini"), lists[2]);
    EXPECT_NE(file("Conn.ini"), firstConn);
}

TEST_F(ConfigFiles, ConnectionStringWithoutPasswordIsWrittenUnchanged) {
    const std::string integrated =
        "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; Initial "
        "Catalog= Shop;Data Source=srv";
    save(integrated);
    EXPECT_EQ(file("Conn.ini"), integrated + "\r\n");
    save("");
    EXPECT_EQ(file("Conn.ini"), "\r\n");
    EXPECT_FALSE(std::filesystem::exists(keyFile())) << "no key is made when none is needed";
}

TEST_F(ConfigFiles, ListsRoundTrip) {
    const Lines chosen{"订单", " x ", "", "x", "x"};
    const Lines insert{"P", "C", std::string(GroupSeparator), "Q", std::string(GroupSeparator)};
    const Lines remove{};
    save(Login, chosen, insert, remove);
    Lines a{"stale"}, b{"stale"}, c{"stale"};
    LoadListFiles(folder, a, b, c);
    EXPECT_EQ(a, chosen);
    EXPECT_EQ(b, insert);
    EXPECT_EQ(c, remove);
}

TEST_F(ConfigFiles, FirstUnreadableListFileEndsTheLoading) {
    struct Case {
        const char* missing;
        Lines chosen, insert, remove;
    };
    const Case cases[] = {
        {nullptr, {"T"}, {"I"}, {"D"}},
        {"TablesList.ini", {}, {}, {}},
        {"InsertTablesList.ini", {"T"}, {}, {}},
        {"DeleteTablesList.ini", {"T"}, {"I"}, {}},
    };
    for (const Case& c : cases) {
        WriteBytes(folder / "TablesList.ini", "T\r\n");
        WriteBytes(folder / "InsertTablesList.ini", "I\r\n");
        WriteBytes(folder / "DeleteTablesList.ini", "D");
        if (c.missing) {
            std::filesystem::remove(folder / c.missing);
        }
        Lines chosen{"stale"}, insert{"stale"}, remove{"stale"};
        LoadListFiles(folder, chosen, insert, remove);
        EXPECT_EQ(chosen, c.chosen) << (c.missing ? c.missing : "none missing");
        EXPECT_EQ(insert, c.insert) << (c.missing ? c.missing : "none missing");
        EXPECT_EQ(remove, c.remove) << (c.missing ? c.missing : "none missing");
    }
}

// A pipe in place of a configuration file or of the key file would block the start for ever;
// each is refused at once as an unreadable file.
TEST_F(ConfigFiles, PipesInPlaceOfTheFilesAreRefusedWithoutWaiting) {
    save(Login, {"T"}, {"I"}, {"D"});  // Conn.ini with a protected password, and the key
    const auto pipeInPlaceOf = [](const std::filesystem::path& file) {
        std::filesystem::rename(file, file.string() + ".saved");
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    };
    const auto restore = [](const std::filesystem::path& file) {
        std::filesystem::remove(file);
        std::filesystem::rename(file.string() + ".saved", file);
    };
    for (const auto& file : {folder / "Conn.ini", keyFile()}) {
        pipeInPlaceOf(file);
        messages.shown.clear();
        LoadConnectionFile(folder, connection, messages);
        EXPECT_EQ(messages.shown, (std::vector<RecordedMessage>{{"plain", LoadFailed}})) << file;
        restore(file);
    }
    pipeInPlaceOf(folder / "InsertTablesList.ini");
    Lines chosen, insert{"stale"}, remove{"stale"};
    LoadListFiles(folder, chosen, insert, remove);
    EXPECT_EQ(chosen, Lines{"T"});
    EXPECT_TRUE(insert.empty());
    EXPECT_TRUE(remove.empty());
}

TEST_F(ConfigFiles, LoadConnectionFileReadsTheFirstLine) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;   // nullopt: no Conn.ini
        std::optional<std::string> loaded;  // nullopt: the failure message
    };
    const Case cases[] = {
        {"only CR LF gives an empty string", "\r\n", ""},
        {"first line only", "Provider=SQLOLEDB.1;Data Source=a\r\nData Source=b\r\n",
         "Provider=SQLOLEDB.1;Data Source=a"},
        {"plain password used as is", Login + "\n", Login},
        {"no final break", "Data Source=a", "Data Source=a"},
        {"missing file", std::nullopt, std::nullopt},
        {"empty file", "", std::nullopt},
        {"text the connection refuses", "Provider\r\n", std::nullopt},
        {"protected value that does not open", "Password=ds1:AAAA;Data Source=a", std::nullopt},
    };
    const std::string previous = "Provider=SQLOLEDB.1;Data Source=previous";
    for (const Case& c : cases) {
        std::filesystem::remove(folder / "Conn.ini");
        if (c.bytes) {
            WriteBytes(folder / "Conn.ini", *c.bytes);
        }
        connection.setConnectionString(previous);
        messages.shown.clear();
        const ConnFileLoad result = LoadConnectionFile(folder, connection, messages);
        EXPECT_EQ(connection.connectionString(), c.loaded.value_or(previous)) << c.name;
        // Only a Conn.ini that is there and failed is one the next save must keep.
        EXPECT_EQ(result, c.loaded  ? ConnFileLoad::Loaded
                          : c.bytes ? ConnFileLoad::Failed
                                    : ConnFileLoad::Missing)
            << c.name;
        if (c.loaded) {
            EXPECT_TRUE(messages.shown.empty()) << c.name;
        } else {
            EXPECT_EQ(messages.shown, (std::vector<RecordedMessage>{{"plain", LoadFailed}}))
                << c.name;
        }
    }
}

TEST_F(ConfigFiles, LoadingDisconnectsFirst) {
    connection.setConnectionString(Login);
    connection.connect();
    WriteBytes(folder / "Conn.ini", "Data Source=other\r\n");
    LoadConnectionFile(folder, connection, messages);
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.connectionString(), "Data Source=other");
}

TEST_F(ConfigFiles, PlainPasswordIsProtectedAtTheNextSaveAndStillConnects) {
    WriteBytes(folder / "Conn.ini", Login + "\r\n");
    LoadConnectionFile(folder, connection, messages);
    EXPECT_EQ(connection.connectionString(), Login);
    EXPECT_NO_THROW(connection.connect());

    SaveConfiguration(folder, {}, {}, {}, connection, messages);
    EXPECT_FALSE(anyFileHolds("s3cr3t"));
    EXPECT_NE(file("Conn.ini").find("Password=ds1:"), std::string::npos);
    EXPECT_EQ(connection.connectionString(), Login) << "the connection keeps the plain text";

    // A restart: a fresh connection reads the protected file.
    DbConnection restarted(engine);
    messages.shown.clear();
    LoadConnectionFile(folder, restarted, messages);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(restarted.connectionString(), Login);
    EXPECT_NO_THROW(restarted.connect());
}

TEST_F(ConfigFiles, ValueProtectedUnderAnotherKeyGivesTheMessage) {
    save(Login);
    TempFolder otherUser;
    for (bool otherHasKey : {false, true}) {
        ScopedUserFolders otherUserFolders(otherUser.path());
        if (otherHasKey) {
            SecretKey::loadOrCreate(DefaultKeyFilePath());
        }
        DbConnection fresh(engine);
        messages.shown.clear();
        LoadConnectionFile(folder, fresh, messages);
        EXPECT_EQ(messages.shown, (std::vector<RecordedMessage>{{"plain", LoadFailed}}));
        EXPECT_EQ(fresh.connectionString(), InitialConnectionString);
        EXPECT_EQ(std::filesystem::exists(otherUser / "config" / "datascript" / "secret.key"), otherHasKey)
            << "loading never makes a key";
    }
}

// Runs `action` in a child process that may not write into `folder`, which lies directly in the
// test's temporary folder `root`: the folder is made read-only, and a root test process also gives
// up its rights (root writes anywhere). Returns the text of the FileError the action threw, ""
// when it threw none, or nullopt when the rights cannot be dropped.
std::optional<std::string> RunWithoutWriteAccess(const TempFolder& root,
                                                 const std::filesystem::path& folder,
                                                 const std::function<void()>& action) {
    ::chmod(folder.c_str(), 0555);
    ::chmod(root.path().c_str(), 0755);  // a dropped-rights child must still reach the folder
    const auto result = testing::RunAsOrdinaryUser(action);
    ::chmod(folder.c_str(), 0755);
    return result;
}

// Conn.ini holds one line: a connection string that would not read back whole changes no file.
TEST_F(ConfigFiles, ConnectionStringWithALineBreakOrNulIsRefusedBeforeAnyFileChanges) {
    for (const std::string& database :
         {std::string("Sh\nop"), std::string("Sh\rop"), std::string("Sh\0op", 5)}) {
        writeAllFour("old\r\n");
        const std::string text =
            "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;"
            "User ID=sa;Initial Catalog=" +
            database + ";Data Source=srv";
        try {
            save(text, {"A"}, {"B"}, {"C"});
            ADD_FAILURE() << "saved";
        } catch (const FileError& error) {
            EXPECT_EQ(error.what(), "Cannot create file " + (folder / "Conn.ini").string());
            EXPECT_NE(error.systemReason().find("line break"), std::string::npos);
        }
        for (auto name :
             {"Conn.ini", "TablesList.ini", "InsertTablesList.ini", "DeleteTablesList.ini"}) {
            EXPECT_EQ(file(name), "old\r\n") << name;
        }
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(ConfigFiles, KeepingConnIniWritesOnlyTheLists) {
    writeAllFour("old\r\n");
    SaveConfiguration(folder, {"A"}, {"B"}, {"C"}, Login, messages, ConnFileSave::Keep);
    EXPECT_EQ(file("Conn.ini"), "old\r\n");
    EXPECT_EQ(file("TablesList.ini"), "A\r\n");
    EXPECT_EQ(file("DeleteTablesList.ini"), "C\r\n");
    const std::string lists(ConfigurationSavedMessage.substr(ConnSavedLine.size()));
    EXPECT_EQ(messages.shown,
              (std::vector<RecordedMessage>{{"plain", std::string(ConnFileKeptMessage) + lists}}));
    EXPECT_FALSE(std::filesystem::exists(keyFile())) << "no key is needed";
}

TEST_F(ConfigFiles, FolderWhereNothingCanBeCreatedChangesNoFile) {
    writeAllFour("old\r\n");
    std::size_t shownInChild = 0;
    const auto failure = RunWithoutWriteAccess(root, folder, [&] {
        save(Login, {"A"}, {"B"}, {"C"});
        shownInChild = messages.shown.size();
    });
    if (!failure) {
        GTEST_SKIP() << "cannot drop write access to the folder (not permitted here)";
    }
    EXPECT_EQ(*failure, "Cannot create file " + (folder / "TablesList.ini").string());
    EXPECT_EQ(shownInChild, 0u);
    for (auto name :
         {"Conn.ini", "TablesList.ini", "InsertTablesList.ini", "DeleteTablesList.ini"}) {
        EXPECT_EQ(file(name), "old\r\n") << name;
    }
    EXPECT_EQ(FolderEntries(folder).size(), 4u);
}

TEST_F(ConfigFiles, FailureInTheMiddleKeepsEarlierFilesAndLeavesNoTemporaryFile) {
    writeAllFour("old\r\n");
    std::filesystem::remove(folder / "InsertTablesList.ini");
    std::filesystem::create_directory(folder / "InsertTablesList.ini");  // cannot be replaced
    WriteBytes(folder / "InsertTablesList.ini" / "inside", "kept");
    try {
        save(Login, {"A"}, {"B"}, {"C"});
        ADD_FAILURE() << "the save succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.what(), "Cannot create file " + (folder / "InsertTablesList.ini").string());
        EXPECT_EQ(error.systemReason(),
                  (folder / "InsertTablesList.ini").string() + " is a folder");
    }
    EXPECT_EQ(file("TablesList.ini"), "A\r\n");
    EXPECT_EQ(file("DeleteTablesList.ini"), "old\r\n");
    EXPECT_EQ(file("Conn.ini"), "old\r\n");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(FolderEntries(folder), (Names{"Conn.ini", "DeleteTablesList.ini",
                                            "InsertTablesList.ini", "TablesList.ini"}));
}

TEST_F(ConfigFiles, RefusedKeyFileStopsBeforeConnIni) {
    writeAllFour("old\r\n");
    std::filesystem::create_directories(keyFile().parent_path());
    WriteBytes(keyFile(), std::string(32, 'k'));
    ::chmod(keyFile().c_str(), 0644);
    EXPECT_THROW(save(Login, {"A"}, {"B"}, {"C"}), SecretError);
    EXPECT_EQ(file("TablesList.ini"), "A\r\n");
    EXPECT_EQ(file("DeleteTablesList.ini"), "C\r\n");
    EXPECT_EQ(file("Conn.ini"), "old\r\n");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(anyFileHolds("s3cr3t"));
}

}  // namespace
}  // namespace ds
