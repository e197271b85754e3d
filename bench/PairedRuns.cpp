#include "PairedRuns.h"

#include <algorithm>
#include <cstdio>

namespace ds::bench {

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back(), values.size()};
}

Spread PairedRuns::ratios() const {
    std::vector<double> each;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        each.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    }
    return SpreadOf(std::move(each));
}

PairedRuns RunPairs(int pairs, const std::function<double()>& a, const std::function<double()>& b) {
    PairedRuns runs;
    for (int i = 0; i < pairs; ++i) {
        runs.a.push_back(a());
        runs.b.push_back(b());
    }
    return runs;
}

std::string FormatRatio(const Spread& ratios) {
    char text[96];
    std::snprintf(text, sizeof text, "%.2f (%.2f–%.2f, %zu pair%s)", ratios.median, ratios.lowest,
                  ratios.highest, ratios.count, ratios.count == 1 ? "" : "s");
    return text;
}

std::string FormatRunRange(const Spread& seconds) {
    if (seconds.count < 2) {
        return {};
    }
    char text[96];
    std::snprintf(text, sizeof text, "; median of %zu runs, %.3f–%.3f s", seconds.count,
                  seconds.lowest, seconds.highest);
    return text;
}

}  // namespace ds::bench
