#include "CorePinning.h"

#include <sched.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace ds::bench {

namespace {

// "0-7" or "0,2,4-6".
std::string CoreList(const cpu_set_t& set) {
    std::string text;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (!CPU_ISSET(core, &set)) {
            continue;
        }
        int last = core;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) {
            ++last;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(core);
        if (last > core) {
            text += '-' + std::to_string(last);
        }
        core = last;
    }
    return text;
}

// Every thread of process `pid` (0 for this one) onto `set`.
void PinProcess(pid_t pid, const cpu_set_t& set) {
    const std::filesystem::path tasks =
        std::filesystem::path("/proc") / (pid == 0 ? "self" : std::to_string(pid)) / "task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        const pid_t thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
        // A thread that ended since the folder was read is no failure.
        if (::sched_setaffinity(thread, sizeof set, &set) != 0 && errno != ESRCH) {
            throw std::system_error(errno, std::generic_category(),
                                    "Cannot pin thread " + std::to_string(thread));
        }
    }
}

}  // namespace

std::string PinApart(pid_t server) {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) != 0) {
        throw std::system_error(errno, std::generic_category(), "Cannot read the usable cores");
    }
    const int count = CPU_COUNT(&usable);
    if (count < 2) {
        throw std::runtime_error("--pin needs at least two cores, this process may use " +
                                 std::to_string(count));
    }
    cpu_set_t client;
    cpu_set_t serverCores;
    CPU_ZERO(&client);
    CPU_ZERO(&serverCores);
    int seen = 0;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &usable)) {
            CPU_SET(core, seen < (count + 1) / 2 ? &client : &serverCores);
            ++seen;
        }
    }
    PinProcess(server, serverCores);
    PinProcess(0, client);
    return "pinned: client on cores " + CoreList(client) + ", server on cores " +
           CoreList(serverCores);
}

}  // namespace ds::bench
