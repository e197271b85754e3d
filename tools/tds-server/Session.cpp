/*
 * Runs one client connection: it negotiates the login, then answers one message at a time until
 * the client leaves or a fault ends the loop. Batches and RPC calls both end in writeStatement(),
 * which gets a result from the session statements or the backend and streams it as tokens. RPC
 * calls first have their named markers turned into positional ones, and prepared statements live
 * in a map of this session under integer handles. Errors of a statement become part of the
 * response, while protocol faults and dropped connections travel as exceptions to run(). The
 * handshake must come first, because it sets the database, backend state and collation used by
 * later requests.
 */
#include "Session.h"

#include <exception>

#include "Login.h"
#include "SessionStatements.h"

namespace ds::tds {

namespace {

constexpr std::uint32_t Tds74 = 0x74000004;
constexpr std::uint32_t ServerVersion = 0x100003E8;  // 16.0.1000
constexpr std::uint16_t ServerSubBuild = 6;

// A version from the list is echoed and anything else is answered with Tds74, so a request for
// 0x70000000 gets 0x74000004.
std::uint32_t AgreedTdsVersion(std::uint32_t requested) {
    // The client's version travels little endian in LOGIN7 and big endian in LOGINACK; both
    // read as the same number.
    for (std::uint32_t known : {0x71000001u, 0x72090002u, 0x730A0003u, 0x730B0003u, Tds74}) {
        if (requested == known) {
            return known;
        }
    }
    return Tds74;
}

ServerMessage LoginFailed(const std::string& user) {
    return {18456, 1, 14, "Login failed for user '" + user + "'.", "", 1};
}

// Keeps a trace entry on one line and short: a text over 300 bytes is cut there and gets "...",
// giving 303 bytes.
std::string Shorten(const std::string& text) {
    std::string s = text.size() > 300 ? text.substr(0, 300) + "..." : text;
    for (char& c : s) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return s;
}

// Parameter names of a declaration such as "@P1 nvarchar(4000),@P2 decimal(18,4)".
std::vector<std::string> DeclaredNames(std::string_view declaration) {
    std::vector<std::string> names;
    // Commas inside parentheses do not separate parameters. In "@P1 nvarchar(4000),@P2
    // decimal(18,4)" the comma of (18,4) is met at depth 1 and skipped, so the result is @P1 and
    // @P2.
    int depth = 0;
    bool itemStart = true;
    for (std::size_t i = 0; i < declaration.size(); ++i) {
        char c = declaration[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            itemStart = true;
        } else if (c == '@' && itemStart && depth == 0) {
            std::size_t end = i + 1;
            while (end < declaration.size() && declaration[end] != ' ' &&
                   declaration[end] != '\t' && declaration[end] != ',' &&
                   declaration[end] != '\r' && declaration[end] != '\n') {
                ++end;
            }
            names.emplace_back(declaration.substr(i, end - i));
            // A later '@' within the same item is not taken for another name.
            itemStart = false;
            // The loop's increment then lands on the character after the name, so a comma directly
            // behind it still starts a new item.
            i = end - 1;
        }
    }
    return names;
}

// NULL, text that does not start with a number and values outside the int range all give nullopt,
// which callers treat as an unknown handle.
std::optional<std::int32_t> IntValue(const RpcParameter& p) {
    if (!p.value) {
        return std::nullopt;
    }
    try {
        return std::stoi(*p.value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

Session::Session(int fd, std::uint16_t spid, Backend& backend, Log& log)
    : channel_(fd, spid),
      spid_(spid),
      backend_(backend),
      log_(log),
      collation_(&DefaultCollation()) {}

// Exceptions are turned into log entries here, since one that left the thread function would
// terminate the whole process and with it the other sessions.
void Session::run() noexcept {
    try {
        if (!handshake()) {
            return;
        }
        // An empty result means that the client has closed the connection between messages, which
        // is the normal end.
        while (std::optional<Message> m = channel_.read()) {
            switch (m->type) {
                case packet::SqlBatch:
                    serveBatch(*m);
                    break;
                case packet::Rpc:
                    serveRpc(*m);
                    break;
                case packet::Attention:
                    serveAttention();
                    break;
                case packet::TransactionManager: {
                    // Transactions are not kept: the tool only reads. Acknowledge.
                    ResponseWriter w(channel_);
                    ByteWriter b(w.buffer());
                    WriteDone(b, token::Done, done::Final, 0, 0);
                    w.finish();
                    break;
                }
                default:
                    throw ProtocolError("unexpected message type " + std::to_string(m->type));
            }
        }
    } catch (const ConnectionDropped& e) {
        log_.info("session " + std::to_string(spid_) + ": dropped (" + e.what() + ")");
        channel_.drop();
    } catch (const ConnectionClosed&) {
        // The client went away.
    } catch (const ProtocolError& e) {
        log_.info("session " + std::to_string(spid_) + ": protocol error: " + e.what());
    } catch (const std::exception& e) {
        log_.info("session " + std::to_string(spid_) + ": failed: " + e.what());
    }
}

// Returns false when the client leaves early or the login is refused; in the second case the
// refusal has already been sent.
bool Session::handshake() {
    std::optional<Message> m = channel_.read();
    if (!m) {
        return false;
    }
    // The prelogin exchange is optional: a client may open with LOGIN7 directly.
    if (m->type == packet::Prelogin) {
        ParsePrelogin(m->payload);
        channel_.send(packet::Response, BuildPreloginResponse(ServerVersion, ServerSubBuild));
        m = channel_.read();
        if (!m) {
            return false;
        }
    }
    if (m->type != packet::Login7) {
        throw ProtocolError("expected LOGIN7 (a client that asks for encryption is not served)");
    }
    LoginRequest login = ParseLogin7(m->payload);
    log_.trace("session " + std::to_string(spid_) + ": login user '" + login.userName +
               "' database '" + login.database + "' app '" + login.appName + "'");

    ResponseWriter w(channel_);
    ByteWriter b(w.buffer());
    // Sends the specific reason followed by the general 18456 error, unless the reason is 18456
    // itself. The untrusted domain case below therefore sends 18452 and then 18456. The false it
    // returns becomes the result of handshake().
    auto refuse = [&](const ServerMessage& message) {
        WriteMessage(b, token::Error, message, serverName_);
        if (message.number != 18456) {
            WriteMessage(b, token::Error, LoginFailed(login.userName), serverName_);
        }
        WriteDone(b, token::Done, done::Error, 0, 0);
        w.finish();
        log_.trace("session " + std::to_string(spid_) + ": login refused: " + message.text);
        return false;
    };
    if (login.integratedSecurity && login.userName.empty()) {
        return refuse({18452, 1, 14,
                       "Login failed. The login is from an untrusted domain and cannot be used "
                       "with Integrated authentication.",
                       "", 1});
    }
    LoginResult result;
    try {
        result = backend_.login(login.userName, login.password, login.database);
    } catch (const ServerError& e) {
        return refuse(e.message());
    }
    database_ = result.database;
    // Backend state is created after the login has succeeded, so a refused client never gets one.
    state_ = backend_.openSession();
    if (!result.serverName.empty()) {
        serverName_ = result.serverName;
    }
    // A collation name that is not found leaves the default from the constructor in place.
    if (const Collation* c = FindCollation(result.collation)) {
        collation_ = c;
    }
    std::size_t packetSize = login.packetSize;
    // A size outside the permitted range is replaced by the default, not moved to the nearest
    // limit.
    if (packetSize < packet::MinSize || packetSize > packet::MaxSize) {
        packetSize = packet::DefaultSize;
    }

    WriteEnvChange(b, envchange::Database, database_, "master");
    WriteMessage(b, token::Info,
                 {5701, 2, 0, "Changed database context to '" + database_ + "'.", "", 1},
                 serverName_);
    WriteCollationChange(b, collation());
    WriteEnvChange(b, envchange::Language, "us_english", "");
    WriteMessage(b, token::Info, {5703, 1, 0, "Changed language setting to us_english.", "", 1},
                 serverName_);
    WriteLoginAck(b, AgreedTdsVersion(login.tdsVersion), "Microsoft SQL Server", ServerVersion);
    WriteEnvChange(b, envchange::PacketSize, std::to_string(packetSize),
                   std::to_string(packet::DefaultSize));
    if (login.featureExtension) {
        WriteEmptyFeatureExtAck(b);
    }
    WriteDone(b, token::Done, done::Final, 0, 0);
    w.finish();
    // Changed after the login response has gone out, because the client learns the new size from
    // that response.
    channel_.setPacketSize(packetSize);
    return true;
}

void Session::writeError(ResponseWriter& writer, const ServerMessage& message) {
    ByteWriter b(writer.buffer());
    WriteMessage(b, token::Error, message, serverName_);
    log_.trace("session " + std::to_string(spid_) + ": error " + std::to_string(message.number) +
               ": " + message.text);
}

// Leaves the response open, so the caller must still call finish(). A failing statement is written
// as an error token plus a done token and reported through the return value, which is 0,
// done::Error or done::Attention. Rows are streamed as they are produced, so an error can follow
// rows that were already sent.
std::uint16_t Session::writeStatement(ResponseWriter& writer, const std::string& text,
                                      const SqlParameters& parameters, bool inProc) {
    std::string traced = "session " + std::to_string(spid_) + ": statement " +
                         std::to_string(log_.nextStatement()) + ": " + Shorten(text);
    for (const auto& p : parameters) {
        traced += p ? " ['" + Shorten(*p) + "']" : " [NULL]";
    }
    log_.trace(traced);

    std::uint8_t doneToken = inProc ? token::DoneInProc : token::Done;
    std::string& buffer = writer.buffer();
    ByteWriter b(buffer);
    // `count` is 0 when the statement failed before any result, or done::Count when the done token
    // should also report the rows written so far.
    auto fail = [&](const ServerMessage& message, std::uint16_t count, std::uint64_t rows) {
        writeError(writer, message);
        WriteDone(b, doneToken, static_cast<std::uint16_t>(done::Error | count), CurCmdSelect,
                  rows);
        return done::Error;
    };

    StatementResult result;
    try {
        // Statements the server answers itself are tried first and do not reach the backend.
        if (auto answer = AnswerSessionStatement(text)) {
            result = std::move(*answer);
        } else {
            result = backend_.execute(state_.get(), database_, text, parameters);
        }
    } catch (const ServerError& e) {
        return fail(e.message(), 0, 0);
    } catch (const ConnectionDropped&) {
        // Passed on to run(), which drops the channel. The handler below would otherwise answer it
        // with an ordinary error message.
        throw;
    } catch (const std::exception& e) {
        log_.info("session " + std::to_string(spid_) + ": backend failed: " + e.what());
        return fail({50000, 1, 16, std::string("The test server failed: ") + e.what(), "", 1}, 0,
                    0);
    }
    // The client waits for a done token even when there is no result, so an empty part is added to
    // produce one.
    if (result.parts.empty()) {
        result.parts.emplace_back();
    }
    for (std::size_t i = 0; i < result.parts.size(); ++i) {
        StatementPart& part = result.parts[i];
        bool last = i + 1 == result.parts.size();
        // Tells the client whether more tokens follow. Two parts of a batch get More and then 0;
        // inside a procedure both get More, because a DONEPROC still comes after them.
        std::uint16_t more = last && !inProc ? 0 : done::More;
        if (!part.rows) {
            // The count is flagged as valid only when the part has one, so a statement without a
            // count is distinct from one that affected 0 rows.
            std::uint16_t status = more | (part.count ? done::Count : 0);
            WriteDone(b, doneToken, status, 0, part.count.value_or(0));
            continue;
        }
        const std::vector<ResultColumn>& columns = part.rows->columns();
        WriteColMetadata(b, columns, collation());
        std::vector<SqlValue> row;
        std::uint64_t count = 0;
        try {
            while (part.rows->next(row)) {
                WriteRow(b, columns, row, collation());
                ++count;
                // Called after each row, so a large result need not be held in memory as a whole,
                // and an attention is noticed between two rows.
                writer.flushFull();
                if (writer.cancelled()) {
                    log_.trace("session " + std::to_string(spid_) + ": attention after " +
                               std::to_string(count) + " rows");
                    // The acknowledgement uses the plain Done token for RPC calls too. It ends the
                    // response, so callers must write nothing after it.
                    WriteDone(b, token::Done, done::Attention, 0, 0);
                    return done::Attention;
                }
            }
        } catch (const ResultStalled& e) {
            log_.info("session " + std::to_string(spid_) + ": " + e.what());
            // The result will produce no more rows, so the response is held open until the client
            // cancels, which lets client timeouts be exercised.
            writer.stallUntilAttention();
            log_.trace("session " + std::to_string(spid_) + ": attention while stalled");
            WriteDone(b, token::Done, done::Attention, 0, 0);
            return done::Attention;
        } catch (const ServerError& e) {
            return fail(e.message(), done::Count, count);
        } catch (const ValueError& e) {
            log_.info("session " + std::to_string(spid_) + ": bad value: " + e.what());
            return fail({50000, 1, 16,
                         std::string("The test server cannot send a value: ") + e.what(), "", 1},
                        done::Count, count);
        }
        WriteDone(b, doneToken, static_cast<std::uint16_t>(more | done::Count), CurCmdSelect,
                  count);
    }
    return 0;
}

void Session::serveBatch(const Message& message) {
    // Parsed before a response is begun, so a malformed batch ends the session through run() with
    // no tokens written for it.
    std::string text = ParseSqlBatch(message.payload);
    ResponseWriter writer(channel_);
    writeStatement(writer, text, {}, false);
    writer.finish();
}

// Decodes one procedure call and answers it. Each branch ends through finishProc(), directly or by
// way of error(), so that the response is closed exactly once.
void Session::serveRpc(const Message& message) {
    ResponseWriter writer(channel_);
    ByteWriter b(writer.buffer());
    auto finishProc = [&](std::uint16_t status) {
        // After an attention the acknowledgement is already the last token, and a DONEPROC behind
        // it would be read as part of the next response.
        if (status & done::Attention) {
            writer.finish();
            return;
        }
        WriteDone(b, token::DoneProc, status & done::Error, 0, 0);
        writer.finish();
    };
    auto error = [&](ServerMessage m) {
        writeError(writer, m);
        finishProc(done::Error);
    };

    RpcRequest request;
    try {
        // An unsupported parameter type is answered with an error and the session goes on; a
        // ProtocolError is not caught here and ends the session in run().
        request = ParseRpc(message.payload, collation());
    } catch (const std::invalid_argument& e) {
        error({8016, 1, 16,
               std::string("The incoming tabular data stream (TDS) remote procedure call (RPC) "
                           "protocol stream is incorrect. ") +
                   e.what(),
               "", 1});
        return;
    }
    auto id = KnownProcedure(request);
    std::vector<RpcParameter>& params = request.parameters;
    // A parameter that is missing or NULL reads as an empty string, so an absent declaration
    // yields no names.
    auto text = [&](std::size_t i) -> std::string {
        return i < params.size() && params[i].value ? *params[i].value : std::string();
    };
    // Runs `statement` with the values params[first..], matched to the markers by name.
    auto run = [&](const std::string& statement, std::vector<std::string> names,
                   std::size_t first) {
        // These pointers stay valid because `params` is not changed while the statement runs.
        std::vector<const RpcParameter*> values;
        for (std::size_t i = first; i < params.size(); ++i) {
            values.push_back(&params[i]);
        }
        // Named values find their place by name; unnamed ones take the declared names in order.
        std::vector<std::string> valueNames;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // With declared names @P1 and @P2, two unnamed values become @P1 and @P2. An unnamed
            // value beyond the declaration gets an empty name.
            valueNames.push_back(!values[i]->name.empty() ? values[i]->name
                                 : i < names.size()       ? names[i]
                                                          : "");
        }
        std::vector<std::size_t> order;
        std::string converted = MarkersToQuestionMarks(statement, valueNames, order);
        SqlParameters parameters;
        // `order` holds one index per marker, not per value. "a = @P2 OR b = @P1 OR c = @P2" gives
        // 1, 0, 1, so the second value is passed twice, and a value without a marker is left out.
        for (std::size_t k : order) {
            parameters.push_back(values[k]->value);
        }
        return writeStatement(writer, converted, parameters, true);
    };

    if (!id) {
        error({2812, 62, 16, "Could not find stored procedure '" + request.procName + "'.", "", 1});
        return;
    }
    switch (*id) {
        case proc::ExecuteSql: {
            if (params.empty() || !params[0].value) {
                error(
                    {8144, 2, 16, "Procedure or function sp_executesql has no statement.", "", 1});
                return;
            }
            std::vector<std::string> names = DeclaredNames(text(1));
            // Parameter 0 is the statement, 1 the declaration and the values start at 2. With a
            // statement alone, starting at 1 leaves an empty range of values.
            std::uint16_t status = run(*params[0].value, names, params.size() > 1 ? 2 : 1);
            if (!(status & done::Attention)) {
                WriteReturnStatus(b, status & done::Error ? 1 : 0);
            }
            finishProc(status);
            return;
        }
        case proc::Prepare:
        // Both calls take the handle as parameter 0, the declaration as 1 and the statement as 2.
        // PrepExec also runs the statement, with values from index 3.
        case proc::PrepExec: {
            if (params.size() < 3) {
                error({8144, 2, 16, "Procedure or function has too few arguments.", "", 1});
                return;
            }
            std::int32_t handle = nextHandle_++;
            Prepared prepared{text(2), DeclaredNames(text(1))};
            // Stored before the run, so the handle remains usable when this first execution fails
            // with an error.
            prepared_[handle] = prepared;
            std::uint16_t status = 0;
            if (*id == proc::PrepExec) {
                status = run(prepared.text, prepared.names, 3);
            }
            if (status & done::Attention) {
                finishProc(status);
                return;
            }
            // The return status comes first, then the handle as an output value, then DONEPROC.
            // The handle is sent even if the execution failed.
            WriteReturnStatus(b, status & done::Error ? 1 : 0);
            WriteIntReturnValue(b, 0, params[0].name, handle);
            finishProc(status);
            return;
        }
        case proc::Execute: {
            auto handle = params.empty() ? std::nullopt : IntValue(params[0]);
            // A missing, NULL or unreadable handle takes the same path as an unknown one and is
            // reported as such.
            auto it = handle ? prepared_.find(*handle) : prepared_.end();
            if (it == prepared_.end()) {
                error({8179, 1, 16,
                       "Could not find prepared statement with handle " +
                           (handle ? std::to_string(*handle) : "NULL") + ".",
                       "", 1});
                return;
            }
            // Parameter 0 is the handle, so the values start at 1; unnamed ones take the names
            // stored when the statement was prepared.
            std::uint16_t status = run(it->second.text, it->second.names, 1);
            if (!(status & done::Attention)) {
                WriteReturnStatus(b, status & done::Error ? 1 : 0);
            }
            finishProc(status);
            return;
        }
        case proc::Unprepare: {
            // Releasing an unknown or unreadable handle changes nothing and still reports success.
            if (auto handle = params.empty() ? std::nullopt : IntValue(params[0])) {
                prepared_.erase(*handle);
            }
            WriteReturnStatus(b, 0);
            finishProc(0);
            return;
        }
        default:
            error({2812, 62, 16, "Could not find stored procedure '" + request.procName + "'.", "",
                   1});
            return;
    }
}

void Session::serveAttention() {
    // An attention after the response had ended: acknowledge it alone.
    log_.trace("session " + std::to_string(spid_) + ": attention between requests");
    ResponseWriter w(channel_);
    ByteWriter b(w.buffer());
    WriteDone(b, token::Done, done::Attention, 0, 0);
    w.finish();
}

}  // namespace ds::tds
