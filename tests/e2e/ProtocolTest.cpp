// The protocol layer of the test server on its own: an in-process server with a scripted backend,
// spoken to by a raw client, for what FreeTDS does not show on its own (negotiated packet size,
// requests of several packets, prepared statements, attentions between requests, refusals), and
// the texts and values it turns around.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Bytes.h"
#include "Channel.h"
#include "Log.h"
#include "Login.h"
#include "Requests.h"
#include "Server.h"
#include "Utf16.h"
#include "WireValue.h"

namespace ds::tds {
namespace {

// Logs in sa/pw; "rows N" (or "rows ?" with N as its parameter) gives N rows of (Id int, Name
// nvarchar(40)); "missing" fails with error 208; "throw" fails with an exception of no server
// error; anything else succeeds without rows. Records what it was asked.
class ScriptedBackend final : public Backend {
public:
    LoginResult login(const std::string& user, const std::string& password,
                      const std::string& database) override {
        std::lock_guard lock(mutex);
        logins.push_back(user + "/" + password + "/" + database);
        if (user != "sa" || password != "pw") {
            throw ServerError({18456, 1, 14, "Login failed for user '" + user + "'.", "", 1});
        }
        return {database.empty() ? "master" : database, "", "TEST"};
    }

    StatementResult execute(const std::string&, const std::string& text,
                            const SqlParameters& parameters) override {
        {
            std::lock_guard lock(mutex);
            statements.push_back(text);
            this->parameters.push_back(parameters);
        }
        if (text == "missing") {
            throw ServerError({208, 1, 16, "Invalid object name 'missing'.", "", 1});
        }
        if (text == "throw") {
            throw std::runtime_error("no such thing");
        }
        StatementResult result;
        if (text.starts_with("rows ")) {
            std::string count = text == "rows ?" && !parameters.empty() && parameters[0]
                                    ? *parameters[0]
                                    : text.substr(5);
            result.parts.push_back({std::make_unique<Rows>(std::stoi(count)), {}});
        } else {
            result.parts.push_back({nullptr, 0});
        }
        return result;
    }

    std::mutex mutex;
    std::vector<std::string> logins;
    std::vector<std::string> statements;
    std::vector<SqlParameters> parameters;

private:
    class Rows final : public ResultSet {
    public:
        explicit Rows(int count) : count_(count) {
            columns_.push_back({"Id", {SqlServerType::Int, 0, 0, 0}, false, false, false, {}, ""});
            columns_.push_back(
                {"Name", {SqlServerType::NVarChar, 40, 0, 0}, true, false, false, {}, ""});
        }
        const std::vector<ResultColumn>& columns() const override { return columns_; }
        bool next(std::vector<SqlValue>& row) override {
            if (sent_ == count_) {
                return false;
            }
            row.resize(2);
            row[0].setInteger(sent_);
            row[1].setText(ValueType::Text, "名前 " + std::to_string(sent_));
            ++sent_;
            return true;
        }

    private:
        std::vector<ResultColumn> columns_;
        int count_;
        int sent_ = 0;
    };
};

// The server on a free port, served from a thread until the test ends.
class InProcessServer {
public:
    explicit InProcessServer(Backend& backend) : log_(logText_, true), server_(0, backend, log_) {
        if (::pipe(stop_) != 0) {
            throw std::runtime_error("pipe failed");
        }
        thread_ = std::thread([this] { server_.serve(stop_[0]); });
    }
    ~InProcessServer() {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    std::uint16_t port() const { return server_.port(); }

private:
    std::ostringstream logText_;
    Log log_;
    Server server_;
    int stop_[2];
    std::thread thread_;
};

struct Error {
    int number;
    int severity;
    std::string text;
};

struct Done {
    std::uint8_t token;
    std::uint16_t status;
    std::uint64_t count;
};

// A response as the tokens this test's results use.
struct Response {
    std::vector<Error> errors;
    std::vector<Done> dones;
    std::vector<std::vector<std::string>> rows;
    std::map<int, std::string> environment;
    std::vector<std::int32_t> returnValues;
    std::vector<std::int32_t> returnStatuses;
    bool loginAck = false;
    std::vector<std::size_t> packetLengths;
    std::vector<bool> endOfMessage;
};

Response ParseTokens(std::string_view payload) {
    Response r;
    ByteReader in(payload);
    std::vector<std::uint8_t> types;
    while (!in.atEnd()) {
        std::uint8_t token = in.u8();
        switch (token) {
            case 0x81: {
                types.clear();
                std::uint16_t count = in.u16();
                for (int i = 0; i < count; ++i) {
                    in.skip(4 + 2);
                    std::uint8_t type = in.u8();
                    types.push_back(type);
                    if (type == 0x26) {
                        in.u8();
                    } else if (type == 0xE7) {
                        in.skip(2 + 5);
                    } else {
                        throw ProtocolError("type not read by this test");
                    }
                    in.bVarchar();
                }
                break;
            }
            case 0xD1: {
                std::vector<std::string> row;
                for (std::uint8_t type : types) {
                    if (type == 0x26) {
                        std::uint8_t len = in.u8();
                        row.push_back(len == 0 ? "NULL"
                                               : std::to_string(static_cast<std::int32_t>(
                                                     static_cast<std::uint32_t>(in.uintN(len)))));
                    } else {
                        std::uint16_t len = in.u16();
                        row.push_back(len == 0xFFFF ? "NULL" : Utf16ToUtf8(in.bytes(len)));
                    }
                }
                r.rows.push_back(row);
                break;
            }
            case 0xAA:
            case 0xAB: {
                ByteReader body(in.bytes(in.u16()));
                Error e;
                e.number = static_cast<int>(body.u32());
                body.u8();
                e.severity = body.u8();
                e.text = body.usVarchar();
                if (token == 0xAA) {
                    r.errors.push_back(e);
                }
                break;
            }
            case 0xE3: {
                ByteReader body(in.bytes(in.u16()));
                int type = body.u8();
                if (type != 7) {
                    r.environment[type] = body.bVarchar();
                }
                break;
            }
            case 0xAD:
                in.skip(in.u16());
                r.loginAck = true;
                break;
            case 0xAE:
                while (in.u8() != 0xFF) {
                }
                break;
            case 0x79:
                r.returnStatuses.push_back(static_cast<std::int32_t>(in.u32()));
                break;
            case 0xAC: {
                in.u16();
                in.bVarchar();
                in.skip(1 + 4 + 2);
                if (in.u8() != 0x26) {
                    throw ProtocolError("return value not an int");
                }
                in.u8();
                in.u8();
                r.returnValues.push_back(static_cast<std::int32_t>(in.u32()));
                break;
            }
            case 0xFD:
            case 0xFE:
            case 0xFF: {
                Done d{token, in.u16(), 0};
                in.u16();
                d.count = in.u64();
                r.dones.push_back(d);
                break;
            }
            default:
                throw ProtocolError("unexpected token " + std::to_string(token));
        }
    }
    return r;
}

// Speaks the protocol over a plain socket, with packets of a size of its choosing.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("cannot connect");
        }
    }
    ~RawClient() { ::close(fd_); }

    void send(std::uint8_t type, std::string_view payload, std::size_t packetSize = 4096) {
        std::size_t room = packetSize - 8;
        do {
            std::string_view part = payload.substr(0, room);
            payload.remove_prefix(part.size());
            std::string p;
            ByteWriter w(p);
            w.u8(type);
            w.u8(payload.empty() ? 1 : 0);
            w.u16be(static_cast<std::uint16_t>(8 + part.size()));
            w.u16be(0);
            w.u8(1);
            w.u8(0);
            w.bytes(part);
            ASSERT_EQ(::write(fd_, p.data(), p.size()), static_cast<ssize_t>(p.size()));
        } while (!payload.empty());
    }

    // One whole message, and the length and end flag of each of its packets.
    Response receive() {
        std::string payload;
        std::vector<std::size_t> lengths;
        std::vector<bool> ends;
        for (;;) {
            std::string header = readExactly(8);
            ByteReader h(header);
            h.u8();
            std::uint8_t status = h.u8();
            std::uint16_t length = h.u16be();
            payload += readExactly(length - 8u);
            lengths.push_back(length);
            ends.push_back(status & 1);
            if (status & 1) {
                break;
            }
        }
        Response r = ParseTokens(payload);
        r.packetLengths = lengths;
        r.endOfMessage = ends;
        return r;
    }

    // Whether the server has closed the connection (reads until end of stream).
    bool closedByServer() {
        char c;
        return ::recv(fd_, &c, 1, 0) == 0;
    }

    Response login(const std::string& user, const std::string& password,
                   const std::string& database, std::uint32_t packetSize = 4096) {
        std::string prelogin;
        ByteWriter p(prelogin);
        p.u8(0);  // VERSION at 11, 6 bytes
        p.u16be(11);
        p.u16be(6);
        p.u8(1);  // ENCRYPTION at 17, 1 byte: off
        p.u16be(17);
        p.u16be(1);
        p.u8(0xFF);
        p.bytes(std::string("\x0c\x00\x00\x00\x00\x00\x00", 7));
        send(0x12, prelogin);
        std::string answer = readMessage();
        PreloginRequest serverSays = ParsePrelogin(answer);
        EXPECT_EQ(serverSays.encryption, 2);  // not supported
        send(0x10, Login7(user, password, database, packetSize));
        return receive();
    }

    static std::string AllHeaders() {
        std::string h;
        ByteWriter w(h);
        w.u32(22);  // total
        w.u32(18);  // transaction descriptor header
        w.u16(2);
        w.u64(0);
        w.u32(1);
        return h;
    }

private:
    static std::string Login7(const std::string& user, const std::string& password,
                              const std::string& database, std::uint32_t packetSize) {
        const std::string fields[] = {Utf8ToUtf16("host"),
                                      Utf8ToUtf16(user),
                                      ObfuscatePassword(Utf8ToUtf16(password)),
                                      Utf8ToUtf16("raw client"),
                                      Utf8ToUtf16("127.0.0.1"),
                                      std::string(),
                                      Utf8ToUtf16("test"),
                                      std::string(),
                                      Utf8ToUtf16(database)};
        std::string out;
        ByteWriter w(out);
        w.u32(0);  // length, patched below
        w.u32(0x74000004);
        w.u32(packetSize);
        w.u32(0);
        w.u32(1);
        w.u32(0);
        w.u8(0xE0);
        w.u8(0x03);
        w.u8(0);
        w.u8(0);
        w.u32(0);
        w.u32(0x0409);
        std::size_t offset = 94;
        for (const std::string& f : fields) {
            w.u16(static_cast<std::uint16_t>(offset));
            w.u16(static_cast<std::uint16_t>(f.size() / 2));
            offset += f.size();
        }
        w.bytes(std::string(6, '\0'));  // client id
        w.u16(static_cast<std::uint16_t>(offset));
        w.u16(0);  // SSPI
        w.u16(static_cast<std::uint16_t>(offset));
        w.u16(0);  // attach file
        w.u16(static_cast<std::uint16_t>(offset));
        w.u16(0);  // change password
        w.u32(0);  // SSPI long
        for (const std::string& f : fields) {
            w.bytes(f);
        }
        std::uint32_t length = static_cast<std::uint32_t>(out.size());
        std::memcpy(out.data(), &length, 4);
        return out;
    }

    std::string readMessage() {
        std::string payload;
        for (;;) {
            std::string header = readExactly(8);
            ByteReader h(header);
            h.u8();
            std::uint8_t status = h.u8();
            payload += readExactly(h.u16be() - 8u);
            if (status & 1) {
                return payload;
            }
        }
    }

    std::string readExactly(std::size_t n) {
        std::string out(n, '\0');
        std::size_t done = 0;
        while (done < n) {
            ssize_t r = ::recv(fd_, out.data() + done, n - done, 0);
            if (r <= 0) {
                throw std::runtime_error("connection closed");
            }
            done += static_cast<std::size_t>(r);
        }
        return out;
    }

    int fd_ = -1;
};

std::string Batch(const std::string& text) {
    return RawClient::AllHeaders() + Utf8ToUtf16(text);
}

// An RPC of sp_executesql (by id) with the statement, its declaration and the values.
std::string ExecuteSql(
    const std::string& statement, const std::string& declaration,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& nvarcharValues) {
    std::string out = RawClient::AllHeaders();
    ByteWriter w(out);
    w.u16(0xFFFF);
    w.u16(10);
    w.u16(0);
    auto ntext = [&](const std::string& name, const std::string& text) {
        w.bVarchar(name);
        w.u8(0);
        w.u8(0x63);  // NTEXT
        std::string wide = Utf8ToUtf16(text);
        w.u32(static_cast<std::uint32_t>(wide.size()));
        w.bytes(std::string("\x04\x08\xd0\x00\x00", 5));
        w.u32(static_cast<std::uint32_t>(wide.size()));
        w.bytes(wide);
    };
    ntext("", statement);
    ntext("", declaration);
    for (const auto& [name, value] : nvarcharValues) {
        w.bVarchar(name);
        w.u8(0);
        w.u8(0xE7);  // NVARCHAR(4000)
        w.u16(8000);
        w.bytes(std::string("\x04\x08\xd0\x00\x00", 5));
        if (value) {
            std::string wide = Utf8ToUtf16(*value);
            w.u16(static_cast<std::uint16_t>(wide.size()));
            w.bytes(wide);
        } else {
            w.u16(0xFFFF);
        }
    }
    return out;
}

class TdsSession : public ::testing::Test {
protected:
    ScriptedBackend backend;
    InProcessServer server{backend};
};

TEST_F(TdsSession, LoginDecodesTheCredentialsAndNegotiatesThePacketSize) {
    RawClient client(server.port());
    Response r = client.login("sa", "pw", "Shop", 512);
    EXPECT_TRUE(r.loginAck);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.environment[1], "Shop");
    EXPECT_EQ(r.environment[4], "512");
    EXPECT_EQ(backend.logins, std::vector<std::string>{"sa/pw/Shop"});

    // A result larger than a packet comes in packets of the negotiated size, the last marked.
    client.send(0x01, Batch("rows 100"), 512);
    Response rows = client.receive();
    ASSERT_EQ(rows.rows.size(), 100u);
    EXPECT_EQ(rows.rows[99], (std::vector<std::string>{"99", "名前 99"}));
    ASSERT_GT(rows.packetLengths.size(), 3u);
    for (std::size_t i = 0; i + 1 < rows.packetLengths.size(); ++i) {
        EXPECT_EQ(rows.packetLengths[i], 512u);
        EXPECT_FALSE(rows.endOfMessage[i]);
    }
    EXPECT_TRUE(rows.endOfMessage.back());
    ASSERT_EQ(rows.dones.size(), 1u);
    EXPECT_EQ(rows.dones[0].status, 0x10);  // count, final
    EXPECT_EQ(rows.dones[0].count, 100u);
}

TEST_F(TdsSession, RefusedLoginAnswersLoginFailedAndCloses) {
    RawClient client(server.port());
    Response r = client.login("sa", "wrong", "");
    EXPECT_FALSE(r.loginAck);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 18456);
    EXPECT_EQ(r.errors[0].severity, 14);
    EXPECT_EQ(r.errors[0].text, "Login failed for user 'sa'.");
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(TdsSession, RequestsOfSeveralPacketsArriveWhole) {
    RawClient client(server.port());
    client.login("sa", "pw", "", 512);
    std::string text = "select '" + std::string(3000, 'x') + "文'";
    client.send(0x01, Batch(text), 512);
    Response r = client.receive();
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(backend.statements.size(), 1u);
    EXPECT_EQ(backend.statements[0], text);
}

TEST_F(TdsSession, ExecuteSqlTurnsMarkersBackInOrder) {
    RawClient client(server.port());
    client.login("sa", "pw", "");
    client.send(0x03, ExecuteSql("select @P2, '@P1', @P1 -- @P2\r\n",
                                 "@P1 nvarchar(4000),@P2 nvarchar(4000)",
                                 {{"@P1", "one"}, {"@P2", std::nullopt}}));
    Response r = client.receive();
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.returnStatuses, std::vector<std::int32_t>{0});
    ASSERT_FALSE(r.dones.empty());
    EXPECT_EQ(r.dones.back().token, 0xFE);  // DONEPROC
    ASSERT_EQ(backend.statements.size(), 1u);
    EXPECT_EQ(backend.statements[0], "select ?, '@P1', ? -- @P2\r\n");
    EXPECT_EQ(backend.parameters[0], (SqlParameters{std::nullopt, std::string("one")}));
}

TEST_F(TdsSession, ErrorsCarryTheServersNumberAndTheConnectionGoesOn) {
    RawClient client(server.port());
    client.login("sa", "pw", "");
    client.send(0x01, Batch("missing"));
    Response r = client.receive();
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 208);
    EXPECT_EQ(r.errors[0].text, "Invalid object name 'missing'.");
    ASSERT_EQ(r.dones.size(), 1u);
    EXPECT_TRUE(r.dones[0].status & 0x02);

    client.send(0x03, [] {
        std::string out = RawClient::AllHeaders();
        ByteWriter w(out);
        w.usVarchar("sp_nothing");
        w.u16(0);
        return out;
    }());
    Response unknown = client.receive();
    ASSERT_EQ(unknown.errors.size(), 1u);
    EXPECT_EQ(unknown.errors[0].number, 2812);

    client.send(0x01, Batch("throw"));
    Response failed = client.receive();
    ASSERT_EQ(failed.errors.size(), 1u);
    EXPECT_EQ(failed.errors[0].number, 50000);

    client.send(0x01, Batch("rows 1"));
    EXPECT_EQ(client.receive().rows.size(), 1u);
}

TEST_F(TdsSession, TextSizeThatFreeTdsSetsIsAnsweredByTheServer) {
    RawClient client(server.port());
    client.login("sa", "pw", "");
    client.send(0x01, Batch("set textsize 64512 "));
    Response r = client.receive();
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.dones.size(), 1u);
    EXPECT_EQ(r.dones[0].status, 0);
    EXPECT_TRUE(backend.statements.empty());
}

TEST_F(TdsSession, AttentionBetweenRequestsIsAcknowledged) {
    RawClient client(server.port());
    client.login("sa", "pw", "");
    client.send(0x06, "");
    Response r = client.receive();
    ASSERT_EQ(r.dones.size(), 1u);
    EXPECT_EQ(r.dones[0].status, 0x20);
}

TEST_F(TdsSession, PreparedStatementsRunWithTheirHandle) {
    RawClient client(server.port());
    client.login("sa", "pw", "");
    auto rpc = [](std::uint16_t proc,
                  const std::vector<std::pair<std::uint8_t, std::string>>& args) {
        // Each argument: 'i' an int (text of its value, "" for an output NULL), 'n' an nvarchar.
        std::string out = RawClient::AllHeaders();
        ByteWriter w(out);
        w.u16(0xFFFF);
        w.u16(proc);
        w.u16(0);
        for (const auto& [kind, value] : args) {
            w.u8(0);  // unnamed
            if (kind == 'i') {
                w.u8(value.empty() ? 1 : 0);
                w.u8(0x26);
                w.u8(4);
                if (value.empty()) {
                    w.u8(0);
                } else {
                    w.u8(4);
                    w.u32(static_cast<std::uint32_t>(std::stoi(value)));
                }
            } else {
                w.u8(0);
                w.u8(0xE7);
                w.u16(8000);
                w.bytes(std::string("\x04\x08\xd0\x00\x00", 5));
                std::string wide = Utf8ToUtf16(value);
                w.u16(static_cast<std::uint16_t>(wide.size()));
                w.bytes(wide);
            }
        }
        return out;
    };
    client.send(0x03, rpc(11, {{'i', ""}, {'n', "@P1 nvarchar(10)"}, {'n', "rows @P1"}}));
    Response prepared = client.receive();
    ASSERT_EQ(prepared.returnValues.size(), 1u);
    std::string handle = std::to_string(prepared.returnValues[0]);

    client.send(0x03, rpc(12, {{'i', handle}, {'n', "2"}}));
    Response executed = client.receive();
    EXPECT_TRUE(executed.errors.empty());
    EXPECT_EQ(executed.rows.size(), 2u);
    EXPECT_EQ(backend.statements, std::vector<std::string>{"rows ?"});
    EXPECT_EQ(backend.parameters[0], SqlParameters{std::string("2")});

    client.send(0x03, rpc(15, {{'i', handle}}));
    EXPECT_TRUE(client.receive().errors.empty());
    client.send(0x03, rpc(12, {{'i', handle}, {'n', "2"}}));
    Response gone = client.receive();
    ASSERT_EQ(gone.errors.size(), 1u);
    EXPECT_EQ(gone.errors[0].number, 8179);
}

TEST(TdsMarkers, OnlyDeclaredMarkersOutsideLiteralsAndCommentsBecomeQuestionMarks) {
    struct Case {
        const char* text;
        const char* expected;
        std::vector<std::size_t> order;
    } cases[] = {
        {"a=@P1 and b=@P2", "a=? and b=?", {0, 1}},
        {"b=@P2 and a=@p1", "b=? and a=?", {1, 0}},
        {"'@P1' N'x''@P1' [@P1]] @P2] \"@P1\"", "'@P1' N'x''@P1' [@P1]] @P2] \"@P1\"", {}},
        {"-- @P1\r\n@P1 /* @P1 /* @P2 */ @P2 */ @P2",
         "-- @P1\r\n? /* @P1 /* @P2 */ @P2 */ ?",
         {0, 1}},
        {"declare @id bigint select @id=@P1, @P10, x@P1",
         "declare @id bigint select @id=?, @P10, x@P1",
         {0}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> order;
        EXPECT_EQ(MarkersToQuestionMarks(c.text, {"@P1", "@P2"}, order), c.expected) << c.text;
        EXPECT_EQ(order, c.order) << c.text;
    }
}

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// A sql_variant value on the wire: its length (4 bytes), the base type, the count of property
// bytes, the properties and the value without its own length prefix.
TEST(TdsValues, VariantsCarryTheirBaseTypeAndProperties) {
    auto variant = [](VariantType type, auto fill) {
        SqlValue v;
        fill(v);
        v.variant = type;
        return v;
    };
    const std::string collation =
        Hex(std::string_view(reinterpret_cast<const char*>(DefaultCollation().wire.data()),
                             DefaultCollation().wire.size()));
    const struct {
        const char* label;
        SqlValue value;
        std::string bytes;
    } cases[] = {
        {"int", variant({VariantBase::Int}, [](SqlValue& v) { v.setInteger(5); }),
         "06000000"
         "38"
         "00"
         "05000000"},
        {"bit", variant({VariantBase::Bit}, [](SqlValue& v) { v.setInteger(1); }),
         "03000000"
         "32"
         "00"
         "01"},
        {"decimal(18,4)",
         variant({VariantBase::Decimal, 0, 18, 4},
                 [](SqlValue& v) { v.setText(ValueType::Decimal, "12.5000"); }),
         "0D000000"
         "6A"
         "02"
         "1204"
         "01"
         "48E8010000000000"},
        {"nvarchar(3)",
         variant({VariantBase::NVarChar, 3},
                 [](SqlValue& v) { v.setText(ValueType::Text, "abc"); }),
         "0F000000"
         "E7"
         "07" +
             collation +
             "0600"
             "610062006300"},
        {"varbinary(2)",
         variant({VariantBase::VarBinary, 2},
                 [](SqlValue& v) { v.setText(ValueType::Bytes, std::string("\0\xFF", 2)); }),
         "06000000"
         "A5"
         "02"
         "0200"
         "00FF"},
        {"null", SqlValue{}, "00000000"},
    };
    const ResultColumn column{"v", {SqlServerType::SqlVariant}, true, false, false, {}, ""};
    for (const auto& c : cases) {
        std::string out;
        ByteWriter w(out);
        WriteColumnValue(w, column, c.value, DefaultCollation());
        EXPECT_EQ(Hex(out), c.bytes) << c.label;
    }
}

TEST(TdsValues, ValuesThatTheirColumnCannotCarryAreRefused) {
    auto value = [](ValueType type, std::string text) {
        SqlValue v;
        v.setText(type, text);
        return v;
    };
    SqlValue tooBig;
    tooBig.setInteger(256);
    SqlValue badTime;
    badTime.type = ValueType::Time;
    badTime.timestamp.time = {10, 0, 0, 123456789};
    struct Case {
        WireType type;
        SqlValue value;
    } cases[] = {
        {{SqlServerType::TinyInt, 0, 0, 0}, tooBig},
        {{SqlServerType::Decimal, 0, 5, 2}, value(ValueType::Decimal, "1.234")},
        {{SqlServerType::Decimal, 0, 5, 2}, value(ValueType::Decimal, "1234.5")},
        {{SqlServerType::SmallMoney, 0, 0, 0}, value(ValueType::Decimal, "214748.3648")},
        {{SqlServerType::NVarChar, 3, 0, 0}, value(ValueType::Text, "四个汉字")},
        {{SqlServerType::Binary, 2, 0, 0}, value(ValueType::Bytes, "abc")},
        {{SqlServerType::Time, 0, 0, 7}, badTime},
        {{SqlServerType::Int, 0, 0, 0}, value(ValueType::Text, "12a")},
        {{SqlServerType::SqlVariant, 0, 0, 0}, value(ValueType::Text, "no base type")},
        {{SqlServerType::HierarchyId, 0, 0, 0}, value(ValueType::Bytes, std::string(893, 'x'))},
        {{SqlServerType::Geometry, 0, 0, 0}, value(ValueType::Text, "not bytes")},
    };
    for (const Case& c : cases) {
        ResultColumn column{"c", c.type, true, false, false, {}, ""};
        std::string out;
        ByteWriter w(out);
        EXPECT_THROW(WriteColumnValue(w, column, c.value, DefaultCollation()), ValueError)
            << WireTypeName(c.type) << " " << c.value.text;
    }
}

}  // namespace
}  // namespace ds::tds
