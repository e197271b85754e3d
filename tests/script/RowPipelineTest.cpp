// Rows handed from the reading thread to the thread that uses them: every row arrives once, in
// order and unchanged, whatever its size; small results start no thread; a failure on either
// side stops the other and comes out as it was thrown.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RowPipeline.h"

namespace ds {
namespace {

// Row `i`: an integer, a text that is sometimes long, has NUL bytes or is empty, and a NULL now
// and then.
std::vector<SqlValue> RowOf(std::size_t i, std::size_t longTextEvery = 997) {
    std::vector<SqlValue> row(3);
    row[0].setInteger(static_cast<std::int64_t>(i));
    std::string text = "row " + std::to_string(i);
    if (i % longTextEvery == 5) {
        text.assign(5000 + i % 7, 'x');
    } else if (i % 13 == 0) {
        text = std::string("a\0b", 3);
    } else if (i % 17 == 0) {
        text.clear();
    }
    row[1].setText(ValueType::Text, text);
    if (i % 10 == 3) {
        row[2].setNull();
    } else {
        row[2].setDouble(static_cast<double>(i) / 8);
    }
    return row;
}

std::string Describe(const std::vector<SqlValue>& row) {
    std::string out = std::to_string(row[0].integer) + "|" + row[1].text + "|";
    out += row[2].isNull() ? "NULL" : std::to_string(row[2].real);
    return out;
}

// Records what it is given and on which thread; fails at row `failAt` when asked.
struct Recorder {
    std::vector<std::string> rows;
    std::vector<std::thread::id> threads;
    int finished = 0;
    std::size_t failAt = SIZE_MAX;
};

class RecordingConsumer final : public RowPipeline::Consumer {
public:
    explicit RecordingConsumer(Recorder& recorder) : recorder_(recorder) {}
    void consume(const std::vector<SqlValue>& row) override {
        if (recorder_.rows.size() == recorder_.failAt) {
            throw std::runtime_error("cannot write row " + std::to_string(recorder_.failAt));
        }
        recorder_.rows.push_back(Describe(row));
        recorder_.threads.push_back(std::this_thread::get_id());
    }
    void finish() override { ++recorder_.finished; }

private:
    Recorder& recorder_;
};

RowPipeline::MakeConsumer RecordInto(Recorder& recorder) {
    return [&recorder] { return std::make_unique<RecordingConsumer>(recorder); };
}

std::vector<std::string> Expected(std::size_t count, std::size_t longTextEvery = 997) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(Describe(RowOf(i, longTextEvery)));
    }
    return rows;
}

// Rows 0 to count - 1 through a pipeline, finished.
Recorder PushAndFinish(std::size_t count) {
    Recorder recorder;
    {
        RowPipeline pipeline(RecordInto(recorder));
        for (std::size_t i = 0; i < count; ++i) {
            pipeline.push(RowOf(i));
        }
        pipeline.finish();
    }
    return recorder;
}

TEST(RowPipeline, EveryRowArrivesOnceInOrderAndUnchanged) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{4095},
                                    std::size_t{4096}, std::size_t{4097}, std::size_t{30001}}) {
        SCOPED_TRACE(count);
        const Recorder recorder = PushAndFinish(count);
        EXPECT_EQ(recorder.rows, Expected(count));
        EXPECT_EQ(recorder.finished, 1);
    }
}

TEST(RowPipeline, SmallResultsAreUsedOnTheCallingThreadAndBigOnesOnAnother) {
    const Recorder small = PushAndFinish(100);
    ASSERT_EQ(small.threads.size(), 100u);
    EXPECT_EQ(small.threads.front(), std::this_thread::get_id());

    const Recorder big = PushAndFinish(20000);
    ASSERT_EQ(big.threads.size(), 20000u);
    EXPECT_NE(big.threads.front(), std::this_thread::get_id());
    EXPECT_NE(big.threads.back(), std::this_thread::get_id());
}

TEST(RowPipeline, RowsTooLargeToCopyKeepTheirPlace) {
    // Rows of 1.5 MB among small ones, before and after the thread starts.
    const auto rowAt = [](std::size_t i) {
        std::vector<SqlValue> row = RowOf(i);
        if (i == 2 || i == 9000 || i == 9001) {
            row[1].setText(ValueType::Bytes, std::string(1536 * 1024, static_cast<char>(i)));
        }
        return row;
    };
    Recorder recorder;
    std::vector<std::string> expected;
    {
        RowPipeline pipeline(RecordInto(recorder));
        for (std::size_t i = 0; i < 12000; ++i) {
            pipeline.push(rowAt(i));
            expected.push_back(Describe(rowAt(i)));
        }
        pipeline.finish();
    }
    EXPECT_EQ(recorder.rows, expected);
}

TEST(RowPipeline, AConsumerFailureStopsTheReadingAndComesOutUnchanged) {
    for (const std::size_t failAt : {std::size_t{10}, std::size_t{5000}, std::size_t{25000}}) {
        SCOPED_TRACE(failAt);
        Recorder recorder;
        recorder.failAt = failAt;
        std::size_t pushed = 0;
        try {
            RowPipeline pipeline(RecordInto(recorder));
            for (; pushed < 1'000'000; ++pushed) {
                pipeline.push(RowOf(pushed));
            }
            pipeline.finish();
            FAIL() << "no failure";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()), "cannot write row " + std::to_string(failAt));
        }
        EXPECT_EQ(recorder.rows, Expected(failAt));
        EXPECT_EQ(recorder.finished, 0);
        // Reading stops within the batches in flight.
        EXPECT_LT(pushed, failAt + 5 * 4096);
    }
}

TEST(RowPipeline, DrainUsesEveryRowPushedButDoesNotFinish) {
    // As after a failed read: the rows before it are used, the statement being made is not ended.
    Recorder recorder;
    {
        RowPipeline pipeline(RecordInto(recorder));
        for (std::size_t i = 0; i < 10000; ++i) {
            pipeline.push(RowOf(i));
        }
        pipeline.drain();
    }
    EXPECT_EQ(recorder.rows, Expected(10000));
    EXPECT_EQ(recorder.finished, 0);
}

TEST(RowPipeline, DrainReportsAnEarlierConsumerFailure) {
    Recorder recorder;
    recorder.failAt = 6000;
    RowPipeline pipeline(RecordInto(recorder));
    try {
        for (std::size_t i = 0; i < 8200; ++i) {
            pipeline.push(RowOf(i));
        }
        pipeline.drain();
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "cannot write row 6000");
    }
    EXPECT_EQ(recorder.rows.size(), 6000u);
}

TEST(RowPipeline, LeavingWithoutFinishingStopsTheThread) {
    Recorder recorder;
    {
        RowPipeline pipeline(RecordInto(recorder));
        for (std::size_t i = 0; i < 50000; ++i) {
            pipeline.push(RowOf(i));
        }
    }
    EXPECT_LE(recorder.rows.size(), 50000u);
    EXPECT_EQ(recorder.finished, 0);
    const std::vector<std::string> expected = Expected(recorder.rows.size());
    EXPECT_EQ(recorder.rows, expected);
}

}  // namespace
}  // namespace ds
