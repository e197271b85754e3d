// Blocks of script lines made by several threads at once and written out in their order, each
// whole. The block whose turn it is goes straight to the output; a block made ahead of its turn
// waits in a temporary file of its thread, never in memory beyond a buffer, in the output's own
// form, and is handed to the output whole when its turn comes (LineSink::appendStored: a file or
// a pipe takes its bytes from the kernel, no copy passing through this process). The blocks may
// be started in another order than they are written, the biggest first.
//
// Threads: the caller's thread writes the blocks out (write()); each worker thread makes one
// block at a time and owns what it reads with (a connection). A failure stops the others at
// once: the first block to fail (the cause) lowers the limit past which no block is made, and
// the cancel action stops whatever the other workers wait for (their statements), as a signal
// does; write() then throws the cause, also for a block before it that the cancel cut short.
// Stopping the blocks before their end (the caller failed, or was interrupted) cancels too, so
// that no worker is waited for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "LineSink.h"
#include "SpillFile.h"

namespace ds {

class ParallelBlocks {
public:
    // Makes block `index` into `lines` on thread `worker` (0 to workers-1, one thread each, so
    // that a worker may own a connection). Throws to fail the block.
    using BlockWork = std::function<void(std::size_t index, std::size_t worker, LineSink& lines)>;

    // What the output counts of a line (LineSink::tally); called on the worker threads.
    using LineTally = std::function<std::uint64_t(std::string_view line)>;

    // Starts `workers` threads that take the blocks 0 to blockCount-1 in `startOrder` (every
    // block once; empty: 0, 1, 2, ...), the next free thread the next block. Their temporary
    // files go in `spillFolder`; `tally` sums what the output counts of the lines that wait in
    // them. `cancel` (may be empty) makes the work of every worker fail at once, from any
    // thread; it is called when a block fails and when the blocks are stopped before their end.
    // Throws FileError when a temporary file cannot be made (no thread is left running then).
    ParallelBlocks(std::size_t blockCount, std::size_t workers, BlockWork work,
                   const std::filesystem::path& spillFolder, std::function<void()> cancel = {},
                   std::vector<std::size_t> startOrder = {}, LineTally tally = {});
    ParallelBlocks(const ParallelBlocks&) = delete;
    ParallelBlocks& operator=(const ParallelBlocks&) = delete;
    // Stops the threads (a block still being made fails at its next line) and waits for them.
    ~ParallelBlocks();

    // Appends block `index` to `out`, whole and in order: call it for 0, 1, 2, ... Returns once
    // the block is complete. While it waits it calls `whileWaiting` about every 100 ms (which may
    // throw to stop the run). Once a block has failed, throws that first failure for every block
    // not complete by then; the blocks after the failed one are not made, or stopped.
    void write(std::size_t index, LineSink& out, const std::function<void()>& whileWaiting);

private:
    struct Block {
        // Guarded by mutex_.
        bool claimed = false;
        bool done = false;
        std::size_t worker = 0;
        std::exception_ptr failure;
        // Guarded by the worker's mutex: where the block's lines lie in its spill file.
        SpillFile::Mark start;
        SpillFile::Mark end;
    };
    struct Worker {
        explicit Worker(const std::filesystem::path& folder) : spill(folder) {}
        std::mutex mutex;
        SpillFile spill;
        std::size_t current = SIZE_MAX;   // the block being made
        LineSink* direct = nullptr;       // where its lines go when its turn has come
        std::size_t pending = 0;          // its blocks not yet written out
        std::condition_variable drained;  // `pending` went down, or the run stops
        std::thread thread;
    };
    class BlockLines;

    void stop() noexcept;
    void cancelOnce() noexcept;
    void run(std::size_t worker);
    bool claim(std::size_t worker, std::size_t& index);
    void finish(std::size_t worker, std::size_t index, std::exception_ptr failure, bool stopped);
    void waitFor(const std::function<bool()>& ready, const std::function<void()>& whileWaiting);

    BlockWork work_;
    std::function<void()> cancel_;
    std::once_flag cancelled_;
    LineTally tally_;
    std::vector<Block> blocks_;
    std::vector<std::size_t> startOrder_;
    std::vector<std::unique_ptr<Worker>> workers_;

    std::mutex mutex_;  // taken before a worker's mutex, never after
    std::condition_variable changed_;
    std::size_t next_ = 0;  // in startOrder_
    // Blocks from this one on are not needed: one before them failed, or the run stopped.
    std::atomic<std::size_t> limit_;
    // The first failure of a block, the run's cause; guarded by mutex_.
    std::exception_ptr failure_;
    std::atomic<bool> stopping_ = false;  // the threads are asked to end
};

}  // namespace ds
