// The machine's state beside a benchmark's figures: when the load moved too far during a run.
#include <gtest/gtest.h>

#include <string>

#include "MachineState.h"

namespace ds::bench {
namespace {

TEST(MachineState, LoadsFarApart) {
    struct Case {
        double start, end;
        int cores;
        bool farApart;
    };
    const Case cases[] = {
        {0.3, 2.5, 15, false},    // the benchmark's own threads
        {2.0, 9.8, 15, true},     // others started building
        {9.8, 2.0, 15, true},     // and stopped
        {17.5, 15.0, 15, false},  // busy all along
        {40.0, 48.0, 15, true},  {1.0, 3.5, 4, true}, {1.0, 3.0, 4, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadsFarApart(c.start, c.end, c.cores), c.farApart)
            << c.start << " " << c.end << " " << c.cores;
    }
}

TEST(MachineState, NamesTheCoresAndBothLoads) {
    const MachineWatch watch;
    EXPECT_EQ(watch.startLine().rfind("cores: " + std::to_string(UsableCores()) + "; load ", 0),
              0u);
    const std::string end = watch.endLines({});
    EXPECT_EQ(end.rfind("load: ", 0), 0u) << end;
    EXPECT_NE(end.find(" at the start, "), std::string::npos) << end;
    EXPECT_NE(end.find("\nother processes: "), std::string::npos) << end;
}

}  // namespace
}  // namespace ds::bench
