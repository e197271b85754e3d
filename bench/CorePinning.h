// A benchmark's client and server on cores of their own (as taskset would put them), so that
// neither takes the other's cores or fills the other's caches.
#pragma once

#include <sys/types.h>

#include <string>

namespace ds::bench {

// Splits the cores this process may use in two, the first half (the larger, for an odd count)
// for this process and the rest for `server`, and pins every thread of each to its half; the
// threads and programs that either starts later inherit its half. Returns a line naming the
// halves ("pinned: client on cores 0-7, server on cores 8-14"). Throws std::runtime_error with
// fewer than two cores, or where the kernel refuses.
std::string PinApart(pid_t server);

}  // namespace ds::bench
