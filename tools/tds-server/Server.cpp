/*
 * Accepts TDS clients on the loopback address and runs a Session for each on its own thread. The
 * constructor binds and listens, and serve() then polls the listener together with the stop
 * descriptor. A thread marks its list entry when its session is over, and the polling loop joins
 * it later. mutex_ guards the list and the descriptors in it. Joins happen on a local list with
 * the mutex released, because an ending thread needs that mutex itself.
 */
#include "Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Session.h"

namespace ds::tds {

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Server::Server(std::uint16_t port, Backend& backend, Log& log) : backend_(backend), log_(log) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        ThrowErrno("socket");
    }
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        // close() may overwrite errno, so the cause of the failed bind or listen is kept for the
        // exception.
        int error = errno;
        ::close(listenFd_);
        errno = error;
        ThrowErrno("bind 127.0.0.1");
    }
    socklen_t length = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &length);
    // Read back from the socket, since with port 0 the kernel has chosen the number.
    port_ = ntohs(addr.sin_port);
}

Server::~Server() {
    shutdownSessions();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
}

void Server::serve(int stopFd) {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The one second timeout lets ended threads be joined even while no client connects.
        if (::poll(fds, 2, 1000) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("poll");
        }
        reapFinished();
        if (fds[1].revents) {
            break;
        }
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        std::uint16_t spid = nextSpid_++;
        if (nextSpid_ > 30000) {
            nextSpid_ = 51;
        }
        // List nodes keep their address, also when spliced, so the thread may hold a reference to
        // its entry. The mutex stays held until c.thread is assigned, so the entry cannot be
        // marked finished and joined before that.
        Connection& c = connections_.emplace_back(Connection{fd, {}, false});
        c.thread = std::thread([this, &c, fd, spid] {
            {
                Session session(fd, spid, backend_, log_);
                session.run();
                // The descriptor leaves the registry before the session closes it.
                std::lock_guard lock(mutex_);
                c.fd = -1;
            }
            std::lock_guard lock(mutex_);
            c.finished = true;
        });
    }
    ::close(listenFd_);
    listenFd_ = -1;
    shutdownSessions();
}

void Server::reapFinished() {
    std::list<Connection> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Taken before the splice, after which `it` belongs to the other list.
            auto next = std::next(it);
            if (it->finished) {
                done.splice(done.end(), connections_, it);
            }
            it = next;
        }
    }
    for (Connection& c : done) {
        c.thread.join();
    }
}

void Server::shutdownSessions() {
    std::list<Connection> all;
    {
        std::lock_guard lock(mutex_);
        for (Connection& c : connections_) {
            // Shutting the socket down wakes a session blocked on it, so the join below can
            // complete.
            if (c.fd >= 0) {
                ::shutdown(c.fd, SHUT_RDWR);
            }
        }
        all.splice(all.end(), connections_);
    }
    for (Connection& c : all) {
        c.thread.join();
    }
}

}  // namespace ds::tds
