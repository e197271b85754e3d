#include "ConfigFiles.h"

#include <exception>
#include <optional>
#include <system_error>

#include "LineFile.h"
#include "PasswordProtection.h"
#include "SecretKey.h"
#include "Utf8Path.h"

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
                       const std::string& connectionString, MessageSink& messages,
                       ConnFileSave connFile, const SaveFurtherFile& saveFurther) {
    const bool writeConn = connFile == ConnFileSave::Write;
    // Conn.ini keeps one line: a string that would not read back whole is refused before any
    // file changes.
    if (writeConn &&
        connectionString.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        const std::string path = PathToUtf8(folder / ConnFileName);
        throw FileError::withReason("Cannot create file " + path,
                                    "The connection string holds a line break or a NUL "
                                    "character, which " +
                                        path + " cannot keep");
    }
    WriteLines(folder / TablesListFileName, chosen);
    WriteLines(folder / InsertOrderFileName, insertList);
    WriteLines(folder / DeleteOrderFileName, deleteList);
    std::string confirmation(ConfigurationSavedMessage);
    if (writeConn) {
        LazyKey key(true);
        std::vector<std::string> conn{ProtectConnectionLine(connectionString, std::ref(key))};
        WriteLines(folder / ConnFileName, conn);
    } else {
        const std::string_view instead =
            connFile == ConnFileSave::Demo ? DemoConnNotSavedMessage : ConnFileKeptMessage;
        confirmation = std::string(instead) +
                       std::string(ConfigurationSavedMessage.substr(ConnSavedLine.size()));
    }
    if (saveFurther) {
        confirmation += saveFurther();
    }
    messages.plainBox(confirmation);
}

void SaveConfiguration(const std::filesystem::path& folder, const std::vector<std::string>& chosen,
                       const std::vector<std::string>& insertList,
                       const std::vector<std::string>& deleteList, const DbConnection& connection,
                       MessageSink& messages, ConnFileSave connFile,
                       const SaveFurtherFile& saveFurther) {
    SaveConfiguration(folder, chosen, insertList, deleteList, connection.connectionString(),
                      messages, connFile, saveFurther);
}

ConnFileLoad LoadConnectionFile(const std::filesystem::path& folder, DbConnection& connection,
                                MessageSink& messages, MissingConnFile missing) {
    connection.disconnect();
    const std::filesystem::path path = folder / ConnFileName;
    try {
        std::vector<std::string> lines = ReadLines(path);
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
        return ConnFileLoad::Loaded;
    } catch (const std::exception& failure) {
        std::error_code error;
        (void)std::filesystem::symlink_status(path, error);
        if (error == std::errc::no_such_file_or_directory) {
            if (missing == MissingConnFile::Report) {
                messages.plainBox(std::string(ConnectionLoadFailedMessage), FailureCause(failure));
            }
            return ConnFileLoad::Missing;
        }
        messages.plainBox(std::string(ConnectionLoadFailedMessage), FailureCause(failure));
    }
    return ConnFileLoad::Failed;
}

void LoadListFiles(const std::filesystem::path& folder, std::vector<std::string>& chosen,
                   std::vector<std::string>& insertList, std::vector<std::string>& deleteList) {
    chosen.clear();
    insertList.clear();
    deleteList.clear();
    try {
        chosen = ReadLines(folder / TablesListFileName);
        insertList = ReadLines(folder / InsertOrderFileName);
        deleteList = ReadLines(folder / DeleteOrderFileName);
    } catch (const std::exception&) {
        // A list file that cannot be read ends the loading; the lists after it stay empty.
    }
}

}  // namespace ds
