// One client connection: the handshake, then requests until the client leaves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "Channel.h"
#include "Collation.h"
#include "Log.h"
#include "Requests.h"

namespace ds::tds {

class Session {
public:
    Session(int fd, std::uint16_t spid, Backend& backend, Log& log);

    // Serves the connection until the client closes it, a protocol fault, or a drop. Never
    // throws.
    void run() noexcept;

private:
    struct Prepared {
        std::string text;                // with "@P1" markers
        std::vector<std::string> names;  // parameter names in declaration order
    };

    bool handshake();
    void serveBatch(const Message& message);
    void serveRpc(const Message& message);
    void serveAttention();

    // Writes the results of a statement; `inProc` selects DONEINPROC over DONE. Returns the
    // status bits (error, attention) that the final DONEPROC needs.
    std::uint16_t writeStatement(ResponseWriter& writer, const std::string& text,
                                 const SqlParameters& parameters, bool inProc);
    void writeError(ResponseWriter& writer, const ServerMessage& message);
    const Collation& collation() const { return *collation_; }

    Channel channel_;
    std::uint16_t spid_;
    Backend& backend_;
    std::unique_ptr<BackendSession> state_;  // the backend's state of this connection
    Log& log_;
    std::string database_;
    std::string serverName_ = "TDSTEST";
    const Collation* collation_;
    std::map<std::int32_t, Prepared> prepared_;
    std::int32_t nextHandle_ = 1;
};

}  // namespace ds::tds
