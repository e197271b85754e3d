// Messages over one client socket: packets of the negotiated size, read until end of message,
// and a response writer that notices an attention (cancel) sent while it streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace ds::tds {

namespace packet {
inline constexpr std::uint8_t SqlBatch = 0x01;
inline constexpr std::uint8_t Rpc = 0x03;
inline constexpr std::uint8_t Response = 0x04;
inline constexpr std::uint8_t Attention = 0x06;
inline constexpr std::uint8_t BulkLoad = 0x07;
inline constexpr std::uint8_t TransactionManager = 0x0E;
inline constexpr std::uint8_t Login7 = 0x10;
inline constexpr std::uint8_t Prelogin = 0x12;

inline constexpr std::uint8_t EndOfMessage = 0x01;
inline constexpr std::size_t HeaderSize = 8;
inline constexpr std::size_t DefaultSize = 4096;
inline constexpr std::size_t MinSize = 512;
inline constexpr std::size_t MaxSize = 32767;
}  // namespace packet

// The peer closed the socket or it failed: the session ends quietly.
class ConnectionClosed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Message {
    std::uint8_t type = 0;
    std::string payload;
};

// Owns a connected socket.
class Channel {
public:
    Channel(int fd, std::uint16_t spid);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel();

    // Reads one whole message. Returns nullopt when the peer closed the socket between messages.
    // Throws ConnectionClosed when it closes in the middle, ProtocolError for bad framing.
    std::optional<Message> read();

    // Sends `payload` as one message of packets of the current size.
    void send(std::uint8_t type, std::string_view payload);
    // Sends one packet; `last` marks the end of the message.
    void sendPacket(std::uint8_t type, std::string_view data, bool last);

    // Whether the peer has sent something that is waiting to be read.
    bool inputPending();
    // Waits until the peer sends something or closes the socket (or it is shut down).
    void waitForInput();

    std::size_t packetSize() const { return packetSize_; }
    void setPacketSize(std::size_t size) { packetSize_ = size; }

    // Shuts the socket down at once, without a reply (a connection lost on cue); every later
    // read or send throws ConnectionClosed. The descriptor is closed with the channel.
    void drop() noexcept;

private:
    void readExactly(char* data, std::size_t size, bool startOfMessage, bool& closed);

    int fd_;
    bool dropped_ = false;
    std::uint16_t spid_;
    std::uint8_t packetId_ = 1;
    std::size_t packetSize_ = packet::DefaultSize;
};

// Writes one response message, sending a packet whenever a packet's worth has collected. After
// each packet it looks for an attention from the client; once one has come, cancelled() is true.
class ResponseWriter {
public:
    explicit ResponseWriter(Channel& channel) : channel_(channel) {}
    ResponseWriter(const ResponseWriter&) = delete;
    ResponseWriter& operator=(const ResponseWriter&) = delete;

    // The buffer that tokens are written into; call flushFull() after writing.
    std::string& buffer() { return buffer_; }
    // Sends every full packet of the buffer.
    void flushFull();
    // Sends what is left as the last packet of the message.
    void finish();

    bool cancelled() const { return cancelled_; }
    // Sends the full packets written so far and then waits, sending nothing more, until the
    // client's attention comes. Throws ConnectionClosed when the client goes away instead.
    void stallUntilAttention();

private:
    void checkAttention();

    Channel& channel_;
    std::string buffer_;
    bool cancelled_ = false;
};

}  // namespace ds::tds
