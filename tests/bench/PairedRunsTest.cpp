// The benchmarks' paired runs: the sides run in turn, each pair gives its ratio, and the line
// reads the median first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PairedRuns.h"

namespace ds::bench {
namespace {

TEST(PairedRuns, RunsTheSidesInTurnAndTakesTheMedianOfThePairsRatios) {
    // B's third run meets a machine four times slower than A's did: the ratio of the medians
    // (5 / 3) would carry that into the figure, the median of the pairs' ratios sets it aside.
    const std::vector<double> aTimes = {2, 4, 6, 8};
    const std::vector<double> bTimes = {1, 2, 12, 4};
    std::string order;
    std::size_t a = 0;
    std::size_t b = 0;
    const PairedRuns runs = RunPairs(
        4,
        [&] {
            order += 'A';
            return aTimes[a++];
        },
        [&] {
            order += 'B';
            return bTimes[b++];
        });
    EXPECT_EQ(order, "ABABABAB");
    EXPECT_EQ(runs.a, aTimes);
    EXPECT_EQ(runs.b, bTimes);
    const Spread ratios = runs.ratios();
    EXPECT_DOUBLE_EQ(ratios.median, 2);
    EXPECT_DOUBLE_EQ(ratios.lowest, 0.5);
    EXPECT_DOUBLE_EQ(ratios.highest, 2);
    EXPECT_EQ(ratios.count, 4u);
    EXPECT_EQ(FormatRatio(ratios), "2.00 (0.50–2.00, 4 pairs)");
}

TEST(PairedRuns, SpreadOfOddEvenAndNoFigures) {
    struct Case {
        std::vector<double> values;
        double median, lowest, highest;
    };
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{0.7}, 0.7, 0.7, 0.7},
        {{3, 1, 2}, 2, 1, 3},
        {{4, 1, 3, 2}, 2.5, 1, 4},
    };
    for (const Case& c : cases) {
        const Spread spread = SpreadOf(c.values);
        EXPECT_DOUBLE_EQ(spread.median, c.median) << c.values.size();
        EXPECT_DOUBLE_EQ(spread.lowest, c.lowest) << c.values.size();
        EXPECT_DOUBLE_EQ(spread.highest, c.highest) << c.values.size();
        EXPECT_EQ(spread.count, c.values.size());
    }
}

TEST(PairedRuns, LinesOfOneRunAndOfSeveral) {
    EXPECT_EQ(FormatRatio(SpreadOf({1.234})), "1.23 (1.23–1.23, 1 pair)");
    EXPECT_EQ(FormatRunRange(SpreadOf({1.5})), "");
    EXPECT_EQ(FormatRunRange(SpreadOf({1.5, 1.25, 2})), "; median of 3 runs, 1.250–2.000 s");
}

}  // namespace
}  // namespace ds::bench
