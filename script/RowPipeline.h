// Rows read on the calling thread and used, in their order, on a thread of its own, so that
// reading the next rows from the driver and making script text of the last ones overlap. The
// rows cross in packed batches, so neither thread touches the other's value buffers. A result
// that ends within its first batch starts no thread: its rows are used on the calling thread.
//
// The export's threads, what each owns, and how a failure and a cancel travel:
//
// - The reader is the thread that runs the export: the window's, or the command line's main
//   thread, or with --jobs each job's own. It owns the connection, the query and its cursor,
//   makes the driver calls, and copies each row's cells, as the driver filled them, into the
//   batch it fills (PackedRows). It is the only thread that talks to the driver.
// - The statement maker is this pipeline's thread. It owns the consumer (the INSERT statement
//   maker and its buffers) and, while it runs, the line sink the statements go to. It takes the
//   batches in order, makes the values with the engine's decoder and the statements from them;
//   emptied batches go back to the reader for reuse, so at most a few are in flight.
// - The writer is the output file's write-behind thread (AtomicLineFile): once the script
//   outgrows one buffer, it writes the full buffer to the temporary file while the statement
//   maker fills the other. It owns only the buffer it is writing.
// - With --jobs (ParallelBlocks), each job thread is a reader of its own, over its own
//   connection, with a pipeline of its own. A table's block made ahead of its turn waits in the
//   job's spill file (SpillFile), in the script's form; the thread that writes the script hands
//   it to the script whole, in list order, when its turn comes (the kernel copies its bytes), so
//   the script is the one a single connection writes. A job whose table failed takes a new
//   connection for its next table.
//
// Failures go back the way the rows came. The writer's failure is kept by the file and thrown by
// the next line appended. The statement maker's failure (a line that cannot be written, a value
// that cannot be made) is kept here and thrown on the reader at its next row, which stops the
// reading. The reader's own failure (the connection lost, a statement timed out) first lets every
// row read before it be written, then comes out. A job's failure ends its block; it is thrown
// when that block's turn comes, after the blocks before it are written, and the later blocks are
// stopped. A cancel (Ctrl-C, SIGTERM) marks the run: the reader stops at its next check,
// between rows and tables, and unwinds, which stops the statement maker after its batch and
// removes the temporary file; a statement still waiting on the server is cancelled in the driver
// (SQLCancel), which fails its read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "PackedRows.h"
#include "SqlEngine.h"
#include "SqlValue.h"

namespace ds {

class RowPipeline {
public:
    // What uses the rows. It is made, and used, on one thread at a time.
    class Consumer {
    public:
        virtual ~Consumer() = default;
        virtual void consume(const std::vector<SqlValue>& row) = 0;
        // After the last row.
        virtual void finish() = 0;
    };
    // Called once, on the thread that uses the first row, so that the consumer's buffers come
    // from that thread's own memory.
    using MakeConsumer = std::function<std::unique_ptr<Consumer>()>;

    // `decoder` makes the raw rows that pull() reads into values (null when there are none).
    explicit RowPipeline(MakeConsumer makeConsumer,
                         std::shared_ptr<const RawRowDecoder> decoder = nullptr);
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;
    // Stops the thread after the batch it is using, without the rows still queued, and waits
    // for it.
    ~RowPipeline();

    // Queues a copy of `row`. Throws the consumer's failure, once it has failed.
    void push(const std::vector<SqlValue>& row);
    // Queues every row that `next` gives (as SqlCursor::fetchRaw does: raw into the room it is
    // given, or as values) until it gives Nothing. When `next` fails, the rows before are used
    // first (drain()), then its failure is rethrown, unless a row before it failed the consumer:
    // that failure comes out instead.
    using NextRow = std::function<SqlCursor::RowRead(RawRowRoom room, std::size_t& rawSize,
                                                     std::vector<SqlValue>& row)>;
    void pull(const NextRow& next);
    // Waits until every row pushed has been used; rethrows the consumer's failure.
    void drain();
    // drain(), then the consumer's finish() on the calling thread.
    void finish();

private:
    struct alignas(64) Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::unique_ptr<PackedRows>> queued;
        std::vector<std::unique_ptr<PackedRows>> spare;
        bool busy = false;  // the thread is using a batch
        bool stop = false;
        std::exception_ptr failure;
        std::atomic<bool> failed{false};
    };

    void submit();
    void rethrowIfFailed();
    void useHere(const std::vector<SqlValue>& row);
    void run() noexcept;
    void consumeFillingHere();
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);
    Consumer& consumer();

    MakeConsumer makeConsumer_;
    std::shared_ptr<const RawRowDecoder> decoder_;
    std::unique_ptr<Consumer> consumer_;
    std::unique_ptr<Shared> shared_;
    std::unique_ptr<PackedRows> filling_;
    std::vector<SqlValue> inlineRow_;
    std::vector<SqlValue> largeRow_;
    bool threadless_ = false;  // no thread could be started: every row is used here
    std::thread thread_;
};

}  // namespace ds
