#include "MachineState.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "BenchSupport.h"

namespace ds::bench {

namespace {

double OneMinuteLoad() {
    double loads[1] = {0};
    return ::getloadavg(loads, 1) == 1 ? loads[0] : 0;
}

// Processor seconds that the whole machine spent busy so far: user, nice, system and interrupt
// time from the first line of /proc/stat (idle, waiting for input and output, and time the
// hypervisor took are not work of any process here).
double MachineBusySeconds() {
    std::ifstream in("/proc/stat");
    std::string name;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, ioWait = 0, irq = 0, softIrq = 0;
    if (!(in >> name >> user >> nice >> system >> idle >> ioWait >> irq >> softIrq) ||
        name != "cpu") {
        return 0;
    }
    return static_cast<double>(user + nice + system + irq + softIrq) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double WaitedChildrenSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

}  // namespace

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

bool LoadsFarApart(double startLoad, double endLoad, int cores) {
    const double apart = std::fabs(endLoad - startLoad);
    return apart > 2 && apart > cores / 4.0;
}

MachineWatch::MachineWatch()
    : cores_(UsableCores()),
      startLoad_(OneMinuteLoad()),
      startBusy_(MachineBusySeconds()),
      startOwn_(ProcessorSeconds() + WaitedChildrenSeconds()),
      start_(std::chrono::steady_clock::now()) {}

std::string MachineWatch::startLine() const {
    char text[96];
    std::snprintf(text, sizeof text, "cores: %d; load %.2f at the start (1-minute average)", cores_,
                  startLoad_);
    return text;
}

std::string MachineWatch::endLines(const std::vector<pid_t>& running) const {
    const double endLoad = OneMinuteLoad();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    double own = ProcessorSeconds() + WaitedChildrenSeconds() - startOwn_;
    for (const pid_t pid : running) {
        own += ProcessorSecondsOf(pid);
    }
    // The counters tick in hundredths of a second, so a short run can come out a little below 0.
    const double others =
        wall > 0 ? std::max(0.0, (MachineBusySeconds() - startBusy_ - own) / wall) : 0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "load: %.2f at the start, %.2f at the end (1-minute average), %s\n"
                  "other processes: %.1f of the machine's %d cores busy on average during the run",
                  startLoad_, endLoad,
                  LoadsFarApart(startLoad_, endLoad, cores_)
                      ? "far apart: the machine changed during the run"
                      : "close",
                  others, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    return text;
}

}  // namespace ds::bench
