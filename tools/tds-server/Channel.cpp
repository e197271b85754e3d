#include "Channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Bytes.h"

namespace ds::tds {

Channel::Channel(int fd, std::uint16_t spid) : fd_(fd), spid_(spid) {}

Channel::~Channel() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void Channel::drop() noexcept {
    if (fd_ >= 0 && !dropped_) {
        ::shutdown(fd_, SHUT_RDWR);
        dropped_ = true;
    }
}

void Channel::readExactly(char* data, std::size_t size, bool startOfMessage, bool& closed) {
    std::size_t done = 0;
    while (done < size) {
        if (dropped_) {
            throw ConnectionClosed("connection dropped");
        }
        ssize_t n = ::recv(fd_, data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 && done == 0 && startOfMessage) {
            closed = true;
            return;
        }
        throw ConnectionClosed(n == 0 ? "peer closed the connection"
                                      : std::string("receive failed: ") + std::strerror(errno));
    }
}

std::optional<Message> Channel::read() {
    Message message;
    bool first = true;
    for (;;) {
        char header[packet::HeaderSize];
        bool closed = false;
        readExactly(header, sizeof header, first, closed);
        if (closed) {
            return std::nullopt;
        }
        ByteReader h(std::string_view(header, sizeof header));
        std::uint8_t type = h.u8();
        std::uint8_t status = h.u8();
        std::uint16_t length = h.u16be();
        if (length < packet::HeaderSize || length > packet::MaxSize + 1) {
            throw ProtocolError("bad packet length");
        }
        if (first) {
            message.type = type;
        } else if (type != message.type) {
            throw ProtocolError("packet type changed within a message");
        }
        std::size_t offset = message.payload.size();
        message.payload.resize(offset + length - packet::HeaderSize);
        readExactly(message.payload.data() + offset, length - packet::HeaderSize, false, closed);
        first = false;
        if (status & packet::EndOfMessage) {
            return message;
        }
        if (message.payload.size() > (64u << 20)) {
            throw ProtocolError("message too long");
        }
    }
}

void Channel::sendPacket(std::uint8_t type, std::string_view data, bool last) {
    std::string p;
    p.reserve(packet::HeaderSize + data.size());
    ByteWriter w(p);
    w.u8(type);
    w.u8(last ? packet::EndOfMessage : 0);
    w.u16be(static_cast<std::uint16_t>(packet::HeaderSize + data.size()));
    w.u16be(spid_);
    w.u8(packetId_++);
    w.u8(0);
    w.bytes(data);
    std::size_t sent = 0;
    while (sent < p.size()) {
        if (dropped_) {
            throw ConnectionClosed("connection dropped");
        }
        ssize_t n = ::send(fd_, p.data() + sent, p.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw ConnectionClosed(std::string("send failed: ") + std::strerror(errno));
        }
        sent += static_cast<std::size_t>(n);
    }
}

void Channel::send(std::uint8_t type, std::string_view payload) {
    std::size_t room = packetSize_ - packet::HeaderSize;
    do {
        std::string_view part = payload.substr(0, room);
        payload.remove_prefix(part.size());
        sendPacket(type, part, payload.empty());
    } while (!payload.empty());
}

void Channel::waitForInput() {
    if (dropped_) {
        throw ConnectionClosed("connection dropped");
    }
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
        if (errno != EINTR) {
            throw ConnectionClosed("cannot wait for the peer");
        }
    }
}

bool Channel::inputPending() {
    if (dropped_) {
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

void ResponseWriter::flushFull() {
    std::size_t room = channel_.packetSize() - packet::HeaderSize;
    std::size_t pos = 0;
    // Keep at least one byte back, so that finish() always has a last packet to mark.
    while (buffer_.size() - pos > room) {
        channel_.sendPacket(packet::Response, std::string_view(buffer_).substr(pos, room), false);
        pos += room;
        checkAttention();
    }
    buffer_.erase(0, pos);
}

void ResponseWriter::finish() {
    flushFull();
    channel_.sendPacket(packet::Response, buffer_, true);
    buffer_.clear();
}

void ResponseWriter::stallUntilAttention() {
    flushFull();
    while (!cancelled_) {
        channel_.waitForInput();
        checkAttention();
    }
}

void ResponseWriter::checkAttention() {
    if (cancelled_ || !channel_.inputPending()) {
        return;
    }
    std::optional<Message> m = channel_.read();
    if (!m) {
        throw ConnectionClosed("peer closed the connection");
    }
    if (m->type != packet::Attention) {
        throw ProtocolError("request sent while a response was streaming");
    }
    cancelled_ = true;
}

}  // namespace ds::tds
