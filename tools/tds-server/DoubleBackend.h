// The backend that serves a ServerDouble: its logins, its answers to the tool's statements, and
// its errors, turned into what SQL Server sends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Backend.h"
#include "DatabaseError.h"
#include "ServerDouble.h"

namespace ds::tds {

struct DoubleBackendOptions {
    // Collation of every database (the fixtures name none).
    std::string collation = "Chinese_PRC_CI_AS";
    // A connection lost on cue: the all-rows query of this table sends `dropAfterRows` rows and
    // then the connection is closed without a word.
    std::optional<std::string> dropOnTable;
    std::uint64_t dropAfterRows = 0;
    // A server that stops answering on cue: the all-rows query of this table sends
    // `stallAfterRows` rows and then nothing more until the client cancels or goes away.
    std::optional<std::string> stallOnTable;
    std::uint64_t stallAfterRows = 0;
};

class DoubleBackend final : public Backend {
public:
    DoubleBackend(std::shared_ptr<const ServerDouble> server, DoubleBackendOptions options);

    LoginResult login(const std::string& user, const std::string& password,
                      const std::string& database) override;
    // Besides the double's answers: "select * from [T]" typed by hand (without the tool's
    // CR LF, perhaps with a final ";" or line break) is answered as the tool's all-rows query,
    // and the foreign-key walks first report the row count of their variable assignment, as
    // SQL Server does.
    StatementResult execute(const std::string& database, const std::string& text,
                            const SqlParameters& parameters) override;
    // Each connection keeps its isolation level and transactions (SessionState of the double).
    std::unique_ptr<BackendSession> openSession() override;
    StatementResult execute(BackendSession* session, const std::string& database,
                            const std::string& text, const SqlParameters& parameters) override;

private:
    std::shared_ptr<const ServerDouble> server_;
    DoubleBackendOptions options_;
};

// The SQL Server error that a DatabaseError of the double stands for (number, state, class).
ServerMessage ServerMessageOf(const DatabaseError& error);

}  // namespace ds::tds
