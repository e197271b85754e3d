// Blocks made by several threads and written in order: the output is that of one thread, byte for
// byte, whatever the sizes and whichever block finishes first; a failure stops the output after
// the blocks before it; a run stopped while it waits ends every thread.
#include <gtest/gtest.h>

#include <atomic>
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

TEST(ParallelBlocks, AFailureEndsTheOutputAfterTheBlocksBeforeIt) {
    // Block 6 fails after its first two lines; the blocks after it are not all made.
    std::atomic<int> made = 0;
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        if (index == 6) {
            lines.append("six a");
            lines.append("six b");
            throw std::runtime_error("table six failed");
        }
        MakeLines (&made)(index, 0, lines);
    };
    VectorLineSink out;
    ParallelBlocks blocks(200, 4, work, testing::TempDir());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 6; ++i) {
        blocks.write(i, out, Never);
        for (const std::string& line : LinesOf(i)) {
            expected.push_back(line);
        }
    }
    try {
        blocks.write(6, out, Never);
        ADD_FAILURE() << "block 6 did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "table six failed");
    }
    expected.push_back("six a");
    expected.push_back("six b");
    EXPECT_TRUE(out.lines == expected);
    EXPECT_LT(made.load(), 200 - 1);
}

TEST(ParallelBlocks, AStopWhileWaitingEndsEveryThread) {
    // Block 0 waits for the stop; the others would run for long.
    std::atomic<bool> stopped = false;
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        if (index == 0) {
            while (!stopped) {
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
        ParallelBlocks blocks(5, 3, work, testing::TempDir());
        EXPECT_THROW(blocks.write(0, out,
                                  [&] {
                                      stopped = true;
                                      throw std::runtime_error("interrupted");
                                  }),
                     std::runtime_error);
    }
    EXPECT_TRUE(out.lines.empty());
}

}  // namespace
}  // namespace ds
