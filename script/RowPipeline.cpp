#include "RowPipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace ds {

namespace {

// A batch ends at this many rows or bytes, whichever comes first: enough to make the hand-over
// between the threads (a wake-up of the other thread) rare, and little enough that a batch stays
// in the cache between the two threads and several jobs' batches stay small: through FreeTDS,
// 1,000,000 rows of the generated table took 1.39-1.51 s and 2.05 s of processor time with
// batches of 256 KB, 1.60-1.74 s and 2.35-2.43 s with batches of 1 MB (4,096 rows), 2 MB less
// memory. A result that ends within its first batch starts no thread.
constexpr std::size_t RowsPerBatch = 1024;
constexpr std::size_t BatchBytes = 256 << 10;
// Batches waiting for the thread; with the one it uses and the one being filled, the rows in
// flight stay within a few megabytes.
constexpr std::size_t MaxQueued = 2;
// A row larger than this is not copied: it is used in place once the rows before it are done.
constexpr std::size_t LargestCopiedRow = 1 << 20;
// A batch that has not reached BatchBytes has room for any row that is copied.
constexpr std::size_t BatchCapacity = BatchBytes + LargestCopiedRow;

}  // namespace

RowPipeline::RowPipeline(MakeConsumer makeConsumer, std::shared_ptr<const RawRowDecoder> decoder)
    : makeConsumer_(std::move(makeConsumer)),
      decoder_(std::move(decoder)),
      shared_(std::make_unique<Shared>()),
      filling_(std::make_unique<PackedRows>(BatchCapacity)) {}

RowPipeline::~RowPipeline() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stop = true;
        }
        shared_->changed.notify_all();
        thread_.join();
    }
}

RowPipeline::Consumer& RowPipeline::consumer() {
    if (!consumer_) {
        consumer_ = makeConsumer_();
    }
    return *consumer_;
}

void RowPipeline::rethrowIfFailed() {
    if (shared_->failed.load(std::memory_order_acquire)) {
        std::lock_guard lock(shared_->mutex);
        std::rethrow_exception(shared_->failure);
    }
}

// A row too large to copy, used in place once the rows before it are done.
void RowPipeline::useHere(const std::vector<SqlValue>& row) {
    if (thread_.joinable()) {
        if (!filling_->empty()) {
            submit();
        }
        std::unique_lock lock(shared_->mutex);
        waitUntilIdle(lock);
    } else {
        consumeFillingHere();
    }
    consumer().consume(row);
}

void RowPipeline::push(const std::vector<SqlValue>& row) {
    rethrowIfFailed();
    if (threadless_) {
        consumer().consume(row);
        return;
    }
    const std::size_t size = PackedSize(row);
    if (size > LargestCopiedRow) {
        useHere(row);
        return;
    }
    filling_->append(row, size);
    if (filling_->rowCount() >= RowsPerBatch || filling_->byteCount() >= BatchBytes) {
        submit();
    }
}

void RowPipeline::pull(const NextRow& next) {
    for (;;) {
        rethrowIfFailed();
        const RawRowRoom room{filling_->rawData(), std::min(filling_->rawRoom(), LargestCopiedRow)};
        std::size_t rawSize = 0;
        SqlCursor::RowRead fetched = SqlCursor::RowRead::Nothing;
        try {
            fetched = next(room, rawSize, largeRow_);
        } catch (...) {
            drain();
            throw;
        }
        if (fetched == SqlCursor::RowRead::Nothing) {
            return;
        }
        if (fetched == SqlCursor::RowRead::Raw) {
            filling_->commitRaw(rawSize);
        } else if (const std::size_t size = PackedSize(largeRow_);
                   size <= LargestCopiedRow && filling_->fits(size)) {
            filling_->append(largeRow_, size);
        } else {
            useHere(largeRow_);
            continue;
        }
        if (threadless_) {
            consumeFillingHere();
        } else if (filling_->rowCount() >= RowsPerBatch || filling_->byteCount() >= BatchBytes) {
            submit();
        }
    }
}

void RowPipeline::submit() {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&RowPipeline::run, this);
        } catch (const std::system_error&) {
            // No thread to be had: the rows are used here, as they come.
            threadless_ = true;
            consumeFillingHere();
            return;
        }
    }
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(
        lock, [this] { return shared_->queued.size() < MaxQueued || shared_->failure != nullptr; });
    if (shared_->failure) {
        std::rethrow_exception(shared_->failure);
    }
    shared_->queued.push_back(std::move(filling_));
    if (!shared_->spare.empty()) {
        filling_ = std::move(shared_->spare.back());
        shared_->spare.pop_back();
    }
    lock.unlock();
    shared_->changed.notify_all();
    if (!filling_) {
        filling_ = std::make_unique<PackedRows>(BatchCapacity);
    }
}

void RowPipeline::run() noexcept {
    std::vector<SqlValue> row;
    const auto fail = [this] {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->failure = std::current_exception();
            shared_->failed.store(true, std::memory_order_release);
            shared_->busy = false;
        }
        shared_->changed.notify_all();
    };
    try {
        consumer();
    } catch (...) {
        fail();
        return;
    }
    for (;;) {
        std::unique_ptr<PackedRows> batch;
        {
            std::unique_lock lock(shared_->mutex);
            shared_->changed.wait(lock,
                                  [this] { return shared_->stop || !shared_->queued.empty(); });
            if (shared_->stop) {
                return;
            }
            batch = std::move(shared_->queued.front());
            shared_->queued.pop_front();
            shared_->busy = true;
        }
        shared_->changed.notify_all();
        try {
            PackedRows::Reader reader(*batch, decoder_.get());
            while (reader.next(row)) {
                consumer_->consume(row);
            }
        } catch (...) {
            fail();
            return;
        }
        batch->clear();
        {
            std::lock_guard lock(shared_->mutex);
            shared_->spare.push_back(std::move(batch));
            shared_->busy = false;
        }
        shared_->changed.notify_all();
    }
}

void RowPipeline::consumeFillingHere() {
    // Emptied also when a row fails, so that no row is used twice.
    struct Emptying {
        PackedRows& rows;
        ~Emptying() { rows.clear(); }
    } emptying{*filling_};
    PackedRows::Reader reader(*filling_, decoder_.get());
    while (reader.next(inlineRow_)) {
        consumer().consume(inlineRow_);
    }
}

void RowPipeline::waitUntilIdle(std::unique_lock<std::mutex>& lock) {
    shared_->changed.wait(lock, [this] {
        return shared_->failure != nullptr || (shared_->queued.empty() && !shared_->busy);
    });
    if (shared_->failure) {
        std::rethrow_exception(shared_->failure);
    }
}

void RowPipeline::drain() {
    if (!thread_.joinable()) {
        consumeFillingHere();
        return;
    }
    if (!filling_->empty()) {
        submit();
    }
    std::unique_lock lock(shared_->mutex);
    waitUntilIdle(lock);
}

void RowPipeline::finish() {
    drain();
    consumer().finish();
}

}  // namespace ds
