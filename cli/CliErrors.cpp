#include "CliErrors.h"

#include "CliText.h"

#include <csignal>

namespace ds::cli {

#ifndef _WIN32
static_assert(HangupSignal == SIGHUP && ClosedPipeSignal == SIGPIPE);
#endif

const char* InterruptionMessage(int signal) {
    switch (signal) {
        case ClosedPipeSignal:
            return nullptr;
        case SIGTERM:
            return Tr("terminated");
        case HangupSignal:
            return Tr("hangup");
        default:
            return Tr("interrupted");
    }
}

std::string OneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    bool pendingBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            pendingBreak = true;
            continue;
        }
        if (pendingBreak && !line.empty()) {
            line += "; ";
        }
        pendingBreak = false;
        line.push_back(c);
    }
    return line;
}

}  // namespace ds::cli
