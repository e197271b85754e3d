// Asking for cache lines before writing them, for buffers that another thread reads and this one
// refills: the lines then arrive while other work goes on, instead of each write waiting for its
// line to come back from the reader's core.
//
// Measured with the hint and with it compiled out (Release builds run in alternating pairs, both
// orders, on a shared 15-core machine; both uses at once, the row batches and the script file's
// buffer): the in-process export of 1,000,000 rows (insert_script_bench --export-only) takes 3%
// less wall time and 7.5% less processor time, medians of 80 and 60 pairs; the export through
// FreeTDS (driver_path_bench (b)) 2% less wall time and 2.7% less processor time, within its
// noise.
#pragma once

#include <algorithm>
#include <cstddef>

namespace ds {

// Asks for the cache line at `address` to be made writable here. On x86-64 this is PREFETCHW (a
// plain prefetch would bring the line shared, and the write would still wait); processors
// without it run it as a no-op.
inline void PrefetchForWriting(const unsigned char* address) {
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*address));
#else
    __builtin_prefetch(address, 1, 3);
#endif
}

// Keeps the lines of `buffer` from `written` to `written + ahead` asked for: `prefetched` is where
// the last call stopped (0 for a buffer being filled from its start again).
class WriteAhead {
public:
    static constexpr std::size_t CacheLine = 64;

    void restart() { prefetched_ = 0; }
    void advance(const unsigned char* buffer, std::size_t size, std::size_t written,
                 std::size_t ahead) {
        const std::size_t end = std::min(written + ahead, size);
        std::size_t at = std::max(prefetched_, written & ~(CacheLine - 1));
        for (; at < end; at += CacheLine) {
            PrefetchForWriting(buffer + at);
        }
        prefetched_ = at;
    }

private:
    std::size_t prefetched_ = 0;
};

}  // namespace ds
