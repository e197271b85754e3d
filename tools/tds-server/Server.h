// The listener: loopback only, one thread per connection, stopped from another thread or by a
// signal descriptor.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "Backend.h"
#include "Log.h"

namespace ds::tds {

class Server {
public:
    // Binds 127.0.0.1:`port` (0 picks a free port). Throws std::system_error.
    Server(std::uint16_t port, Backend& backend, Log& log);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Stops and joins every session.
    ~Server();

    std::uint16_t port() const { return port_; }

    // Accepts connections until `stopFd` becomes readable (a signalfd or a pipe), then closes
    // the listener and every session.
    void serve(int stopFd);

private:
    struct Connection {
        int fd;
        std::thread thread;
        bool finished = false;
    };

    void shutdownSessions();
    void reapFinished();

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    Backend& backend_;
    Log& log_;
    std::mutex mutex_;
    std::list<Connection> connections_;
    std::uint16_t nextSpid_ = 51;
};

}  // namespace ds::tds
