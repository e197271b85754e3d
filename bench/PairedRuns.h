// The two sides of a ratio run side by side: A, then B, then A and B again, so that each pair
// meets the machine in the same few seconds, and the ratio is taken pair by pair. On a shared
// machine whose speed moves from minute to minute, the best run of each side taken apart measures
// the machine's mood as much as the code; the median of the pairs' ratios does not.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ds::bench {

// The median, lowest and highest of some figures (the median of an even count is the mean of the
// middle two); all 0 for none.
struct Spread {
    double median = 0;
    double lowest = 0;
    double highest = 0;
    std::size_t count = 0;
};

Spread SpreadOf(std::vector<double> values);

// The wall times, in seconds, of each side's runs, in the order they ran.
struct PairedRuns {
    std::vector<double> a;
    std::vector<double> b;

    // a[i] / b[i] of each pair.
    Spread ratios() const;
};

// Runs `a` then `b`, `pairs` times; each returns its run's wall time in seconds. An exception of
// either ends the runs.
PairedRuns RunPairs(int pairs, const std::function<double()>& a, const std::function<double()>& b);

// "0.94 (0.88–1.01, 5 pairs)": the median first, where a single figure would stand.
std::string FormatRatio(const Spread& ratios);

// "; median of 5 runs, 0.951–1.203 s", the end of a line that gives a median time; empty for a
// single run.
std::string FormatRunRange(const Spread& seconds);

}  // namespace ds::bench
