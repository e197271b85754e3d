// Blocks made by several threads and written in order: the output is that of one thread, byte for
// byte, whatever the sizes, the order the blocks begin in and whichever block finishes first; a
// block that waited goes to a file whole, with the tally of its lines; a failure stops the output
// after the blocks before it; a run stopped while it waits ends every thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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

// A script file as the command line writes one: lines one by one, stored lines copied whole by
// the kernel; it counts the bytes of each line, and what arrived each way.
class FileSink final : public LineSink {
public:
    explicit FileSink(const std::filesystem::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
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
        FileSink out(file);
        {
            ParallelBlocks blocks(Blocks, workers, MakeLines(), testing::TempDir(), {},
                                  [&out](std::string_view line) { return out.tally(line); });
            for (std::size_t i = 0; i < Blocks; ++i) {
                blocks.write(i, out, Never);
            }
        }
        std::ifstream in(file, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        EXPECT_TRUE(written == expected) << workers << " workers";
        EXPECT_GT(out.storedRanges, 0) << workers << " workers";
        EXPECT_EQ(out.appendedTally + out.storedTally, tally) << workers << " workers";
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
        ParallelBlocks blocks(order.size(), 1, work, testing::TempDir(), order);
        for (std::size_t i = 0; i < order.size(); ++i) {
            blocks.write(i, out, Never);
        }
    }
    EXPECT_EQ(begun, order);
    EXPECT_TRUE(out.lines == expected);
}

TEST(ParallelBlocks, AFailureOfABlockBegunFirstStillLetsTheBlocksBeforeItGoOut) {
    // The blocks begin last to first; block 6 fails, and blocks 0 to 5 are made all the same.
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
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 6; ++i) {
        for (const std::string& line : LinesOf(i)) {
            expected.push_back(line);
        }
    }
    expected.push_back("six a");
    for (const std::size_t workers : {1u, 3u}) {
        VectorLineSink out;
        ParallelBlocks blocks(Blocks, workers, work, testing::TempDir(), order);
        for (std::size_t i = 0; i < 6; ++i) {
            blocks.write(i, out, Never);
        }
        EXPECT_THROW(blocks.write(6, out, Never), std::runtime_error);
        EXPECT_TRUE(out.lines == expected) << workers << " workers";
    }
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
