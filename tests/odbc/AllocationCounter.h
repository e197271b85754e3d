// Counts the program's C++ heap allocations and the bytes they hold, so that a test can show
// that reading a result allocates nothing per row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ds::testing {

struct AllocationStats {
    std::uint64_t allocations = 0;  // operator new calls since the window opened
    std::int64_t peakBytes = 0;     // highest bytes held beyond those held when it opened
};

// Opens a counting window; stats() reads it. One window at a time.
class AllocationWindow {
public:
    AllocationWindow();
    ~AllocationWindow();
    AllocationWindow(const AllocationWindow&) = delete;
    AllocationWindow& operator=(const AllocationWindow&) = delete;

    AllocationStats stats() const;
};

}  // namespace ds::testing
