// Blocks made by several threads and written in order: the output is that of one thread, byte for
// byte, whatever the sizes and whichever block finishes first; a failure stops the output at once
// and cancels the blocks still being made, and is the one reported; a run stopped while it waits
// cancels and ends every thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LineSink.h"
#include "ParallelBlocks.h"

namespace ds {
namespace {

// The lines of block `index`: sizes from none to many thousands (block 3 is the big one, so the
// blocks after it finish ahead of their turn), with empty lines, line breaks, NUL and bytes of
// every value inside lines.
std::vector<std::string> LinesOf(std::size_t index) {
    const std::size_t count = index == 3 ? 60000 : index % 5 == 0 ? 0 : index * 7;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = "block " + std::to_string(index) + " line " + std::to_string(i);
        if (i % 11 == 0) {
            line.clear();
        } else if (i % 13 == 0) {
            line += std::string("\r\n\0\xff", 4);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

ParallelBlocks::BlockWork MakeLines(std::atomic<int>* made = nullptr) {
    return [made](std::size_t index, std::size_t, LineSink& lines) {
        for (const std::string& line : LinesOf(index)) {
            lines.append(line);
        }
        if (made != nullptr) {
            ++*made;
        }
    };
}

const auto Never = [] {};

TEST(ParallelBlocks, WritesEveryBlockWholeAndInOrder) {
    constexpr std::size_t Blocks = 40;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < Blocks; ++i) {
        for (const std::string& line : LinesOf(i)) {
            expected.push_back(line);
        }
    }
    for (const std::size_t workers : {1u, 2u, 4u, 8u}) {
        VectorLineSink out;
        ParallelBlocks blocks(Blocks, workers, MakeLines(), testing::TempDir());
        for (std::size_t i = 0; i < Blocks; ++i) {
            blocks.write(i, out, Never);
        }
        EXPECT_TRUE(out.lines == expected) << workers << " workers";
    }
}

TEST(ParallelBlocks, AFailureEndsTheOutputAtOnceAndCancelsTheOthers) {
    // Block 6 fails after its first two lines; the blocks after it are not all made, and the
    // blocks before it that are still being made are not waited for.
    std::atomic<int> made = 0;
    std::atomic<int> cancels = 0;
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        if (index == 6) {
            lines.append("six a");
            lines.append("six b");
            throw std::runtime_error("table six failed");
        }
        MakeLines (&made)(index, 0, lines);
    };
    std::vector<std::string> whole;
    for (std::size_t i = 0; i < 6; ++i) {
        for (const std::string& line : LinesOf(i)) {
            whole.push_back(line);
        }
    }
    whole.push_back("six a");
    whole.push_back("six b");
    VectorLineSink out;
    ParallelBlocks blocks(200, 4, work, testing::TempDir(), [&] { ++cancels; });
    try {
        for (std::size_t i = 0; i <= 6; ++i) {
            blocks.write(i, out, Never);
        }
        ADD_FAILURE() << "block 6 did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "table six failed");
    }
    // Whole blocks in order, then the failed block's lines when its turn came.
    EXPECT_LE(out.lines.size(), whole.size());
    EXPECT_TRUE(std::equal(out.lines.begin(), out.lines.end(), whole.begin()));
    EXPECT_LT(made.load(), 200 - 1);
    EXPECT_EQ(cancels.load(), 1);
}

// Block 0 waits like a statement the server never answers, until it is cancelled; block 1 fails.
// The run ends with block 1's failure at once, not with the cancel it caused.
TEST(ParallelBlocks, AFailureCancelsABlockThatWaitsAndIsTheOneReported) {
    std::atomic<bool> cancelled = false;
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        if (index == 1) {
            throw std::runtime_error("table one failed");
        }
        lines.append("zero");
        while (!cancelled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        throw std::runtime_error("operation canceled");
    };
    VectorLineSink out;
    const auto started = std::chrono::steady_clock::now();
    {
        ParallelBlocks blocks(3, 3, work, testing::TempDir(), [&] { cancelled = true; });
        try {
            blocks.write(0, out, Never);
            ADD_FAILURE() << "block 0 did not fail";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "table one failed");
        }
    }
    EXPECT_TRUE(cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(ParallelBlocks, AStopWhileWaitingEndsEveryThread) {
    // Block 0 waits until it is cancelled, as a stalled statement does; the others would run
    // for long.
    std::atomic<bool> cancelled = false;
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        if (index == 0) {
            while (!cancelled) {
                std::this_thread::yield();
            }
            return;
        }
        for (;;) {
            lines.append("endless");
        }
    };
    VectorLineSink out;
    {
        ParallelBlocks blocks(5, 3, work, testing::TempDir(), [&] { cancelled = true; });
        EXPECT_THROW(blocks.write(0, out, [] { throw std::runtime_error("interrupted"); }),
                     std::runtime_error);
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(out.lines.empty());
}

}  // namespace
}  // namespace ds
