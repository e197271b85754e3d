#include "ParallelBlocks.h"

#include <chrono>
#include <stdexcept>

namespace ds {

namespace {

// Ends a block that is no longer needed; never reported, since the run stops before its turn.
class BlockStopped : public std::runtime_error {
public:
    BlockStopped() : std::runtime_error("stopped") {}
};

}  // namespace

// The lines of one block: into the worker's spill file, or straight out once its turn has come.
class ParallelBlocks::BlockLines final : public LineSink {
public:
    BlockLines(ParallelBlocks& owner, Worker& worker, std::size_t index)
        : owner_(owner), worker_(worker), index_(index) {}

    void append(std::string_view line) override {
        if (index_ >= owner_.limit_.load(std::memory_order_relaxed)) {
            throw BlockStopped();
        }
        std::lock_guard lock(worker_.mutex);
        if (worker_.direct != nullptr) {
            worker_.direct->append(line);
        } else {
            worker_.spill.append(line, owner_.tally_ ? owner_.tally_(line) : 0);
        }
    }

private:
    ParallelBlocks& owner_;
    Worker& worker_;
    std::size_t index_;
};

ParallelBlocks::ParallelBlocks(std::size_t blockCount, std::size_t workers, BlockWork work,
                               const std::filesystem::path& spillFolder,
                               std::function<void()> cancel, std::vector<std::size_t> startOrder,
                               LineTally tally)
    : work_(std::move(work)),
      cancel_(std::move(cancel)),
      tally_(std::move(tally)),
      blocks_(blockCount),
      startOrder_(std::move(startOrder)),
      limit_(blockCount) {
    if (startOrder_.empty()) {
        for (std::size_t i = 0; i < blockCount; ++i) {
            startOrder_.push_back(i);
        }
    }
    if (startOrder_.size() != blockCount) {
        throw std::invalid_argument("the start order must name every block once");
    }
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.push_back(std::make_unique<Worker>(spillFolder));
    }
    try {
        for (std::size_t i = 0; i < workers_.size(); ++i) {
            workers_[i]->thread = std::thread([this, i] { run(i); });
        }
    } catch (...) {
        stop();
        throw;
    }
}

ParallelBlocks::~ParallelBlocks() {
    stop();
}

void ParallelBlocks::stop() noexcept {
    bool working = false;
    {
        std::lock_guard lock(mutex_);
        limit_.store(0);
        for (const std::unique_ptr<Worker>& worker : workers_) {
            std::lock_guard own(worker->mutex);
            working = working || worker->current != SIZE_MAX;
        }
    }
    stopping_.store(true);
    changed_.notify_all();
    // A worker may wait for the server; the run does not wait for it.
    if (working) {
        cancelOnce();
    }
    for (const std::unique_ptr<Worker>& worker : workers_) {
        std::lock_guard own(worker->mutex);
        worker->drained.notify_all();
    }
    for (const std::unique_ptr<Worker>& worker : workers_) {
        if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

void ParallelBlocks::cancelOnce() noexcept {
    if (!cancel_) {
        return;
    }
    std::call_once(cancelled_, [this] {
        try {
            cancel_();
        } catch (...) {
            // The workers then end at their next line or their statement's timeout.
        }
    });
}

bool ParallelBlocks::claim(std::size_t worker, std::size_t& index) {
    std::lock_guard lock(mutex_);
    // Blocks after a failed one are passed over.
    while (next_ < startOrder_.size() && startOrder_[next_] >= limit_.load()) {
        ++next_;
    }
    if (next_ == startOrder_.size()) {
        return false;
    }
    index = startOrder_[next_++];
    Block& block = blocks_[index];
    Worker& w = *workers_[worker];
    {
        std::lock_guard own(w.mutex);
        // Space taken by blocks already written out is used again.
        if (w.pending == 0) {
            w.spill.clear();
        }
        ++w.pending;
        w.current = index;
        block.start = w.spill.end();
    }
    block.claimed = true;
    block.worker = worker;
    changed_.notify_all();
    return true;
}

void ParallelBlocks::finish(std::size_t worker, std::size_t index, std::exception_ptr failure,
                            bool stopped) {
    Worker& w = *workers_[worker];
    {
        std::lock_guard own(w.mutex);
        try {
            w.spill.flush();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
        blocks_[index].end = w.spill.end();
        w.current = SIZE_MAX;
        w.direct = nullptr;
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        Block& block = blocks_[index];
        block.done = true;
        block.failure = failure;
        if (failure && index < limit_.load()) {
            limit_.store(index);
        }
        if (failure && !stopped && !failure_) {
            failure_ = failure;
            first = true;
        }
    }
    changed_.notify_all();
    // The other workers' statements are cut short, not waited for.
    if (first) {
        cancelOnce();
    }
}

void ParallelBlocks::run(std::size_t worker) {
    std::size_t index = 0;
    while (claim(worker, index)) {
        std::exception_ptr failure;
        bool stopped = false;
        try {
            BlockLines lines(*this, *workers_[worker], index);
            work_(index, worker, lines);
        } catch (const BlockStopped&) {
            failure = std::current_exception();
            stopped = true;
        } catch (...) {
            failure = std::current_exception();
        }
        finish(worker, index, failure, stopped);
    }
    // Once its last block is written out, the thread gives its file's space back itself, so
    // that the run does not end freeing every thread's file on the one that writes the script.
    Worker& w = *workers_[worker];
    {
        std::unique_lock own(w.mutex);
        w.drained.wait(own, [&] { return w.pending == 0 || stopping_.load(); });
    }
    w.spill.release();
}

void ParallelBlocks::waitFor(const std::function<bool()>& ready,
                             const std::function<void()>& whileWaiting) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(100), ready)) {
                return;
            }
        }
        whileWaiting();
    }
}

void ParallelBlocks::write(std::size_t index, LineSink& out,
                           const std::function<void()>& whileWaiting) {
    Block& block = blocks_.at(index);
    // Another block failed first: this one, unless complete, was cut short by that failure,
    // which is the one to report. Guarded by mutex_.
    const auto cutShort = [&] {
        return failure_ && failure_ != block.failure && !(block.done && !block.failure);
    };
    const auto cause = [&]() -> std::exception_ptr {
        std::lock_guard lock(mutex_);
        return cutShort() ? failure_ : nullptr;
    };
    waitFor([&] { return block.claimed || block.done || cutShort(); }, whileWaiting);
    if (const std::exception_ptr failure = cause()) {
        std::rethrow_exception(failure);
    }
    Worker& w = *workers_[block.worker];
    // What is in the spill file goes out first, then the block's lines go straight out.
    SpillFile::Mark written;
    bool first = true;
    for (;;) {
        SpillFile::Mark end;
        {
            std::lock_guard own(w.mutex);
            if (first) {
                written = block.start;
                first = false;
            }
            if (w.current == index) {
                w.spill.flush();
                end = w.spill.end();
                if (end == written) {
                    w.direct = &out;
                    break;
                }
            } else {
                end = block.end;
                if (end == written) {
                    break;
                }
            }
        }
        if (const std::exception_ptr failure = cause()) {
            std::rethrow_exception(failure);
        }
        out.appendStored(w.spill.stored(written, end));
        written = end;
    }
    waitFor([&] { return block.done || cutShort(); }, whileWaiting);
    if (const std::exception_ptr failure = cause()) {
        std::rethrow_exception(failure);
    }
    {
        std::lock_guard own(w.mutex);
        --w.pending;
    }
    w.drained.notify_all();
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        failure = block.failure;
    }
    if (failure) {
        // The block failed itself: its lines before the failure are out, as with one thread.
        std::rethrow_exception(failure);
    }
}

}  // namespace ds
