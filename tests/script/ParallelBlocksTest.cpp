// Blocks made by several threads and written in order: the output is that of one thread, byte for
// byte, whatever the sizes, the order the blocks begin in and whichever block finishes first; a
// block that waited goes to a file whole, with the tally of its lines; a failure stops the output
// at once and cancels the blocks still being made, and is the one reported; a run stopped while it
// waits cancels and ends every thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FileRangeCopy.h"
#include "LineSink.h"
#include "ParallelBlocks.h"
#include "PosixFile.h"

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
    // blocks before it that are still being made are not waited for. The blocks after it wait
    // until it has failed, so that a busy machine that holds its thread back does not let the
    // others make every block first.
    std::atomic<int> made = 0;
    std::atomic<int> cancels = 0;
    std::atomic<bool> sixFailed = false;
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        if (index == 6) {
            lines.append("six a");
            lines.append("six b");
            sixFailed = true;
            throw std::runtime_error("table six failed");
        }
        for (int waited = 0; index > 6 && !sixFailed && waited < 10000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

int OpenForWriting(const std::filesystem::path& file) {
#ifdef _WIN32
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
#else
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
}

// A script file as the command line writes one: lines one by one, stored lines copied whole by
// the kernel; it counts the bytes of each line, and what arrived each way.
class FileSink final : public LineSink {
public:
    explicit FileSink(const std::filesystem::path& file) : fd_(OpenForWriting(file)) {}
    void append(std::string_view line) override {
        const std::string bytes = std::string(line) + "\r\n";
        ASSERT_EQ(::write(fd_.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        appendedTally += tally(line);
    }
    std::uint64_t tally(std::string_view line) const override { return line.size() + 1; }
    void appendStored(const StoredLines& lines) override {
        ASSERT_TRUE(CopyFileRange(lines.fd, lines.offset, lines.size, fd_.get()));
        storedTally += lines.tally;
        ++storedRanges;
    }

    std::uint64_t appendedTally = 0;
    std::uint64_t storedTally = 0;
    int storedRanges = 0;

private:
    UniqueFd fd_;
};

TEST(ParallelBlocks, BlocksThatWaitedGoOutWholeFromTheirFileWithTheirTally) {
    constexpr std::size_t Blocks = 40;
    std::string expected;
    std::uint64_t tally = 0;
    for (std::size_t i = 0; i < Blocks; ++i) {
        for (const std::string& line : LinesOf(i)) {
            expected += line + "\r\n";
            tally += line.size() + 1;
        }
    }
    for (const std::size_t workers : {2u, 8u}) {
        const std::filesystem::path file =
            std::filesystem::path(testing::TempDir()) / ("blocks-" + std::to_string(workers));
        {
            FileSink out(file);
            {
                ParallelBlocks blocks(Blocks, workers, MakeLines(), testing::TempDir(), {}, {},
                                      [&out](std::string_view line) { return out.tally(line); });
                for (std::size_t i = 0; i < Blocks; ++i) {
                    blocks.write(i, out, Never);
                }
            }
            EXPECT_GT(out.storedRanges, 0) << workers << " workers";
            EXPECT_EQ(out.appendedTally + out.storedTally, tally) << workers << " workers";
        }
        {
            // Both closed before the file is removed, which Windows refuses for an open file.
            std::ifstream in(file, std::ios::binary);
            const std::string written((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
            EXPECT_TRUE(written == expected) << workers << " workers";
        }
        std::filesystem::remove(file);
    }
}

TEST(ParallelBlocks, BlocksBeginInTheGivenOrderAndGoOutInTheirOwn) {
    const std::vector<std::size_t> order = {3, 7, 0, 5, 1, 6, 2, 4};
    std::vector<std::size_t> begun;
    std::mutex mutex;
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        {
            std::lock_guard lock(mutex);
            begun.push_back(index);
        }
        MakeLines()(index, 0, lines);
    };
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (const std::string& line : LinesOf(i)) {
            expected.push_back(line);
        }
    }
    VectorLineSink out;
    {
        ParallelBlocks blocks(order.size(), 1, work, testing::TempDir(), {}, order);
        for (std::size_t i = 0; i < order.size(); ++i) {
            blocks.write(i, out, Never);
        }
    }
    EXPECT_EQ(begun, order);
    EXPECT_TRUE(out.lines == expected);
}

TEST(ParallelBlocks, AFailureOfABlockBegunFirstEndsTheRunWithTheBlocksCompleteByThen) {
    // The blocks begin last to first; block 6 fails. The failure ends the run at once: what goes
    // out is a start of blocks 0 to 5 and the line of block 6 before its failure, in whole
    // blocks, and the failure is the one reported.
    constexpr std::size_t Blocks = 30;
    std::vector<std::size_t> order;
    for (std::size_t i = Blocks; i-- > 0;) {
        order.push_back(i);
    }
    const ParallelBlocks::BlockWork work = [&](std::size_t index, std::size_t, LineSink& lines) {
        if (index == 6) {
            lines.append("six a");
            throw std::runtime_error("table six failed");
        }
        MakeLines()(index, 0, lines);
    };
    std::vector<std::string> complete;
    std::vector<std::size_t> blockEnds{0};
    for (std::size_t i = 0; i < 6; ++i) {
        for (const std::string& line : LinesOf(i)) {
            complete.push_back(line);
        }
        blockEnds.push_back(complete.size());
    }
    for (const std::size_t workers : {1u, 3u}) {
        VectorLineSink out;
        ParallelBlocks blocks(Blocks, workers, work, testing::TempDir(), {}, order);
        try {
            for (std::size_t i = 0; i <= 6; ++i) {
                blocks.write(i, out, Never);
            }
            ADD_FAILURE() << "the failure did not come out";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "table six failed");
        }
        // Blocks 0 to 5 whole, as far as they went out, and block 6's line only after them.
        std::vector<std::string> start = out.lines;
        if (start.size() == complete.size() + 1) {
            EXPECT_EQ(start.back(), "six a") << workers << " workers";
            start.pop_back();
        }
        EXPECT_TRUE(std::find(blockEnds.begin(), blockEnds.end(), start.size()) != blockEnds.end())
            << workers << " workers: " << start.size() << " lines";
        EXPECT_TRUE(std::equal(start.begin(), start.end(), complete.begin())) << workers;
    }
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
