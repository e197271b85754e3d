/*
 * Plays just enough of a SQL Server on a loopback port to receive one client's login, and then
 * hangs up. The constructor opens the port and starts a thread that accepts a connection, answers
 * the pre-login without encryption and decodes the login message that follows. The thread leaves
 * either the decoded login or a reason for failure in the object. Callers get the result through
 * login(), which first joins the thread, so nothing is read while it is still being written.
 */
#include "TdsLoginCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "OdbcText.h"

namespace ds::testing {

namespace {

// Limits each single wait for data, not the exchange as a whole.
constexpr int TimeoutMs = 15000;

// Closes its descriptor on every way out, including the early returns of serve(). Copying is ruled
// out because two owners would close the same descriptor twice.
struct Socket {
    int fd = -1;
    explicit Socket(int f) : fd(f) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Appends exactly size bytes to out, however TCP splits them. It returns false on a timeout, an
// error or a closed connection, and out may then hold part of the data. A size of 0 succeeds at
// once, which a packet with only a header relies on.
bool ReadExactly(int fd, std::string& out, std::size_t size) {
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, TimeoutMs) <= 0) {
            return false;
        }
        char buffer[4096];
        // Asks for no more than is still due, so the start of the next packet stays in the socket.
        const ssize_t got = ::recv(fd, buffer, std::min(size, sizeof buffer), 0);
        if (got <= 0) {
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(got));
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// One TDS message: packets up to the one marked end of message. Returns the packet type.
std::optional<int> ReadMessage(int fd, std::string& payload) {
    for (;;) {
        std::string header;
        if (!ReadExactly(fd, header, 8)) {
            return std::nullopt;
        }
        // The length is big-endian and includes the 8 header bytes: 0x01 0x2C is 300, which leaves
        // 292 to read. A length below 8 is refused because the unsigned subtraction would wrap to
        // a huge size.
        const auto length = static_cast<std::size_t>((static_cast<unsigned char>(header[2]) << 8) |
                                                     static_cast<unsigned char>(header[3]));
        if (length < 8 || !ReadExactly(fd, payload, length - 8)) {
            return std::nullopt;
        }
        if ((header[1] & 0x01) != 0) {
            return static_cast<unsigned char>(header[0]);
        }
    }
}

// Little-endian, unlike the length in the packet header. The caller has to make sure that both
// bytes exist.
std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

// A login field: offset and length in characters at `at`, the text as UTF-16LE.
std::string Field(const std::string& login, std::size_t at, bool password = false) {
    const std::size_t offset = U16(login, at);
    const std::size_t length = U16(login, at + 2);
    // The length counts characters of two bytes each. The exception ends up as the failure text in
    // serve().
    if (offset + length * 2 > login.size()) {
        throw std::runtime_error("login field out of range");
    }
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char lo = static_cast<unsigned char>(login[offset + 2 * i]);
        unsigned char hi = static_cast<unsigned char>(login[offset + 2 * i + 1]);
        // Undone in reverse order. The letter a, 0x61, was swapped to 0x16 and XORed to 0xB3; here
        // the XOR gives 0x16 again and the swap 0x61.
        if (password) {
            // Each byte was nibble-swapped and then XORed with 0xA5.
            lo = static_cast<unsigned char>(lo ^ 0xA5);
            lo = static_cast<unsigned char>((lo << 4) | (lo >> 4));
            hi = static_cast<unsigned char>(hi ^ 0xA5);
            hi = static_cast<unsigned char>((hi << 4) | (hi >> 4));
        }
        text.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return ToUtf8(text);
}

}  // namespace

TdsLoginCapture::TdsLoginCapture() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) {
        throw std::runtime_error("cannot create a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, which getsockname() then reads back.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns. On failure the socket is closed by hand, since no destructor runs for an object
    // whose constructor throws.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TdsLoginCapture::~TdsLoginCapture() {
    // The thread uses the listener, so it has to end before the listener is closed. Without a
    // client this waits until the poll times out.
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listener_);
}

std::optional<TdsLogin> TdsLoginCapture::login() {
    // After the first call there is no thread left to join, so later calls return the same result.
    if (thread_.joinable()) {
        thread_.join();
    }
    return login_;
}

void TdsLoginCapture::serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, TimeoutMs) <= 0) {
        failure_ = "no connection arrived";
        return;
    }
    Socket client(::accept(listener_, nullptr, nullptr));
    if (client.fd < 0) {
        failure_ = "accept failed";
        return;
    }
    std::string prelogin;
    // An empty optional also differs from 0x12, so a failed read and a wrong packet type take the
    // same way out.
    if (ReadMessage(client.fd, prelogin) != 0x12) {
        failure_ = "no pre-login message";
        return;
    }
    // VERSION at offset 11 (6 bytes) and ENCRYPTION at 17 (1 byte): encryption not supported.
    static const unsigned char reply[] = {0x04, 0x01, 0x00, 0x1A, 0x00, 0x00, 0x01, 0x00, 0x00,
                                          0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00, 0x01,
                                          0xFF, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
    // MSG_NOSIGNAL turns a client that has already gone into an error here, where SIGPIPE would
    // end the whole process.
    if (::send(client.fd, reply, sizeof reply, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof reply)) {
        failure_ = "cannot answer the pre-login";
        return;
    }
    std::string login;
    const std::optional<int> type = ReadMessage(client.fd, login);
    // At least 94 bytes cover all the fixed positions read below, the last of which ends at byte
    // 71. The type is reported as -1 when no message could be read.
    if (type != 0x10 || login.size() < 94) {
        failure_ = "no login message (type " + std::to_string(type.value_or(-1)) + ")";
        return;
    }
    try {
        // Filled completely before it is moved to login_, so a bad field leaves no partial login
        // behind. The exception is caught here because one leaving the thread would terminate the
        // process.
        TdsLogin l;
        l.tdsVersion = static_cast<std::uint32_t>(U16(login, 4)) |
                       (static_cast<std::uint32_t>(U16(login, 6)) << 16);
        l.hostName = Field(login, 36);
        l.userName = Field(login, 40);
        l.password = Field(login, 44, true);
        l.appName = Field(login, 48);
        l.serverName = Field(login, 52);
        l.database = Field(login, 68);
        login_ = std::move(l);
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
    // Hanging up makes the client's connect fail.
}

int ClosedLoopbackPort() {
    // A port that was just free: bound, read and released without listening.
    Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The descriptor is tested first, so bind() is not called on a failed socket. The port is
    // released on return, when s closes it.
    if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot find a free loopback port");
    }
    return ntohs(address.sin_port);
}

}  // namespace ds::testing
