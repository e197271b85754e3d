// The state of the machine beside a benchmark's figures: the cores it may use, the 1-minute load
// at the start and at the end of the run, and how busy the other processes kept the cores
// meanwhile. A load that moved far during the run is a sign that the machine changed under it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ds::bench {

// The cores this process may run on (taskset and cgroups can give fewer than the machine has).
int UsableCores();

// Whether two 1-minute loads are far apart: more than two runnable tasks and more than a quarter
// of the cores apart. The benchmark's own threads alone move the load by two or three.
bool LoadsFarApart(double startLoad, double endLoad, int cores);

// Reads the machine at its construction and again at the end.
class MachineWatch {
public:
    MachineWatch();

    // "cores: 15; load 2.10 at the start (1-minute average)"
    std::string startLine() const;

    // "load: 2.10 at the start, 2.35 at the end (1-minute average), close" (or "far apart: the
    // machine changed during the run"), and a second line with the cores that other processes
    // kept busy on average since the start. `running` are the run's own processes started after
    // the watch and still running (a server), whose processor time is the benchmark's;
    // children that have been waited for count as the benchmark's by themselves.
    std::string endLines(const std::vector<pid_t>& running) const;

private:
    int cores_ = 0;
    double startLoad_ = 0;
    double startBusy_ = 0;  // processor seconds of the whole machine so far
    double startOwn_ = 0;   // of this process and its waited-for children
    std::chrono::steady_clock::time_point start_;
};

}  // namespace ds::bench
