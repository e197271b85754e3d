// Replaces the global operator new and delete of the test program with counting versions over
// malloc and free.
#include "AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};
// Kept up outside a window too, because a block freed inside one may have been allocated before it
// opened.
std::atomic<std::int64_t> heldBytes{0};
std::atomic<std::int64_t> baseBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would be taken for a lack of memory, while operator new
    // must return a pointer.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    // Counts the usable size, not the requested one: Release has only the pointer and must
    // subtract the same number.
    const auto usable = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t held = heldBytes.fetch_add(usable) + usable;
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        std::int64_t peak = peakBytes.load();
        // Raises the peak without a lock. A failed exchange reloads `peak`, so the loop ends once
        // this thread's value is stored or another has stored one at least as high.
        while (held > peak && !peakBytes.compare_exchange_weak(peak, held)) {
        }
    }
    return p;
}

void Release(void* p) noexcept {
    if (p != nullptr) {
        heldBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
        std::free(p);
    }
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace ds::testing {

AllocationWindow::AllocationWindow() {
    allocations = 0;
    baseBytes = heldBytes.load();
    // The peak starts at the base, so a window without growth reports 0. Counting is switched on
    // last, once all figures are set.
    peakBytes = baseBytes.load();
    counting = true;
}

AllocationWindow::~AllocationWindow() {
    counting = false;
}

AllocationStats AllocationWindow::stats() const {
    // With 1000 bytes held at opening and a peak of 1500, peakBytes is 500.
    return AllocationStats{allocations.load(), peakBytes.load() - baseBytes.load()};
}

}  // namespace ds::testing
