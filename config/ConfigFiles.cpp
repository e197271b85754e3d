#include "ConfigFiles.h"

#include <exception>
#include <optional>

#include "LineFile.h"
#include "PasswordProtection.h"
#include "SecretKey.h"

namespace ds {

namespace {

// Loads the user's key the first time a line needs it.
class LazyKey {
public:
    explicit LazyKey(bool create) : create_(create) {}

    const SecretKey& operator()() {
        if (!key_) {
            const auto file = DefaultKeyFilePath();
            key_.emplace(create_ ? SecretKey::loadOrCreate(file) : SecretKey::load(file));
        }
        return *key_;
    }

private:
    bool create_;
    std::optional<SecretKey> key_;
};

}  // namespace

void SaveConfiguration(const std::filesystem::path& folder, const std::vector<std::string>& chosen,
                       const std::vector<std::string>& insertList,
                       const std::vector<std::string>& deleteList,
                       const std::string& connectionString, MessageSink& messages) {
    WriteLines(folder / TablesListFileName, chosen);
    WriteLines(folder / InsertTablesListFileName, insertList);
    WriteLines(folder / DeleteTablesListFileName, deleteList);

    LazyKey key(true);
    std::vector<std::string> conn{ProtectConnectionLine(connectionString, std::ref(key))};
    WriteLines(folder / ConnFileName, conn);

    messages.plainBox(std::string(ConfigurationSavedMessage));
}

void SaveConfiguration(const std::filesystem::path& folder, const std::vector<std::string>& chosen,
                       const std::vector<std::string>& insertList,
                       const std::vector<std::string>& deleteList, const DbConnection& connection,
                       MessageSink& messages) {
    SaveConfiguration(folder, chosen, insertList, deleteList, connection.connectionString(),
                      messages);
}

void LoadConnectionFile(const std::filesystem::path& folder, DbConnection& connection,
                        MessageSink& messages) {
    connection.disconnect();
    try {
        std::vector<std::string> lines = ReadLines(folder / ConnFileName);
        if (lines.empty()) {
            throw FileError("Conn.ini holds no line");
        }
        LazyKey key(false);
        std::string text = RevealConnectionLine(lines.front(), std::ref(key));
        for (std::string& line : lines) {
            WipeString(line);
        }
        try {
            connection.setConnectionString(text);
        } catch (...) {
            WipeString(text);
            throw;
        }
        WipeString(text);
    } catch (const std::exception& failure) {
        messages.plainBox(std::string(ConnectionLoadFailedMessage), FailureCause(failure));
    }
}

void LoadListFiles(const std::filesystem::path& folder, std::vector<std::string>& chosen,
                   std::vector<std::string>& insertList, std::vector<std::string>& deleteList) {
    chosen.clear();
    insertList.clear();
    deleteList.clear();
    try {
        chosen = ReadLines(folder / TablesListFileName);
        insertList = ReadLines(folder / InsertTablesListFileName);
        deleteList = ReadLines(folder / DeleteTablesListFileName);
    } catch (const std::exception&) {
        // A list file that cannot be read ends the loading; the lists after it stay empty.
    }
}

}  // namespace ds
