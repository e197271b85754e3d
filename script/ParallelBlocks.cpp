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
                               std::vector<std::size_t> startOrder, LineTally tally)
    : work_(std::move(work)),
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
    {
        std::lock_guard lock(mutex_);
        limit_.store(0);
    }
    stopping_.store(true);
    changed_.notify_all();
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

void ParallelBlocks::finish(std::size_t worker, std::size_t index, std::exception_ptr failure) {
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
    std::lock_guard lock(mutex_);
    Block& block = blocks_[index];
    block.done = true;
    block.failure = failure;
    if (failure && index < limit_.load()) {
        limit_.store(index);
    }
    changed_.notify_all();
}

void ParallelBlocks::run(std::size_t worker) {
    std::size_t index = 0;
    while (claim(worker, index)) {
        std::exception_ptr failure;
        try {
            BlockLines lines(*this, *workers_[worker], index);
            work_(index, worker, lines);
        } catch (...) {
            failure = std::current_exception();
        }
        finish(worker, index, failure);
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
    waitFor([&] { return block.claimed || block.done; }, whileWaiting);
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
        out.appendStored(w.spill.stored(written, end));
        written = end;
    }
    waitFor([&] { return block.done; }, whileWaiting);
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
        std::rethrow_exception(failure);
    }
}

}  // namespace ds
