#include "TerminalPassword.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "CliErrors.h"
#include "CliText.h"

namespace ds::cli {

namespace {

class Terminal {
public:
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            throw UsageFailure(
                Tr("no password: set DATASCRIPT_PASSWORD, or name a variable with "
                   "--password-env or a file with --password-file (there is no terminal to "
                   "ask on)"));
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        if (echoOff_) {
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        }
        ::close(fd_);
    }

    void write(const std::string& text) { (void)!::write(fd_, text.data(), text.size()); }

    void echoOff() {
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        if (::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0) {
            echoOff_ = true;
        }
    }

    // One line without its break; end of input ends it too.
    std::string readLine(const std::function<void()>& checkInterrupted) {
        std::string line;
        for (;;) {
            checkInterrupted();
            pollfd ready{fd_, POLLIN, 0};
            const int n = ::poll(&ready, 1, 100);
            if (n < 0 && errno != EINTR) {
                return line;
            }
            if (n <= 0) {
                continue;
            }
            char c = 0;
            const ssize_t got = ::read(fd_, &c, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || c == '\n' || c == '\r') {
                return line;
            }
            line.push_back(c);
        }
    }

private:
    int fd_;
    termios saved_{};
    bool echoOff_ = false;
};

}  // namespace

std::string AskPasswordOnTerminal(const std::string& user,
                                  const std::function<void()>& checkInterrupted) {
    Terminal terminal;
    terminal.write(Tr("Password for {0}: ", {user}));
    terminal.echoOff();
    try {
        return terminal.readLine(checkInterrupted);
    } catch (...) {
        terminal.write("\n");  // the line the answer would have ended
        throw;
    }
}

}  // namespace ds::cli
