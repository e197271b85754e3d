// Client and server on disjoint cores: every thread of both, those already running included.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "CorePinning.h"

namespace ds::bench {
namespace {

cpu_set_t CoresOf(pid_t pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(pid, sizeof set, &set), 0);
    return set;
}

// A child process that waits to be ended, standing in for the server.
class SleepingChild {
public:
    SleepingChild() : pid_(::fork()) {
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~SleepingChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

TEST(CorePinning, PutsEveryThreadOfBothSidesOnDisjointHalves) {
    const cpu_set_t before = CoresOf(0);
    if (CPU_COUNT(&before) < 2) {
        GTEST_SKIP() << "needs two cores";
    }
    SleepingChild server;
    ASSERT_GT(server.pid(), 0);
    std::promise<void> release;
    std::thread waiting([done = release.get_future()] { done.wait(); });

    const std::string line = PinApart(server.pid());
    cpu_set_t client = CoresOf(0);
    cpu_set_t serverCores = CoresOf(server.pid());
    cpu_set_t thread;
    CPU_ZERO(&thread);
    ASSERT_EQ(::pthread_getaffinity_np(waiting.native_handle(), sizeof thread, &thread), 0);
    release.set_value();
    waiting.join();
    ::sched_setaffinity(0, sizeof before, &before);

    EXPECT_TRUE(CPU_EQUAL(&thread, &client)) << "a thread running before the pinning";
    cpu_set_t both;
    CPU_AND(&both, &client, &serverCores);
    EXPECT_EQ(CPU_COUNT(&both), 0);
    CPU_OR(&both, &client, &serverCores);
    EXPECT_TRUE(CPU_EQUAL(&both, &before));
    EXPECT_GE(CPU_COUNT(&client), CPU_COUNT(&serverCores));
    EXPECT_LE(CPU_COUNT(&client) - CPU_COUNT(&serverCores), 1);
    EXPECT_EQ(line.rfind("pinned: client on cores ", 0), 0u) << line;
    EXPECT_NE(line.find(", server on cores "), std::string::npos) << line;
}

}  // namespace
}  // namespace ds::bench
