// The insert-order and delete-order lists through FreeTDS, on a schema with a chain, a diamond,
// a two-table cycle, a self-reference and a key of two columns: the same lists as on the
// double, with no walk failure.
#include <gtest/gtest.h>

#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "OrderLists.h"

namespace ds::e2e {
namespace {

const std::string Dash(GroupSeparator);

class OrderLists : public ServedFixtureTest {
protected:
    void SetUp() override {
        serve(KeysFixture());
        if (IsSkipped()) {
            return;
        }
        connectBoth(FixtureUser, FixturePassword, "Keys");
    }

    struct Lists {
        std::vector<std::string> insert;
        std::vector<std::string> remove;
        std::vector<std::string> messages;
    };

    static Lists Build(DataModule& target, const std::vector<std::string>& chosen) {
        Lists lists;
        RecordingProgressSink progress;
        RecordingMessageSink messages;
        lists.insert = BuildInsertOrderList(chosen, target, progress, messages);
        lists.remove = BuildDeleteOrderList(chosen, target, progress, messages);
        lists.messages = messages.texts();
        return lists;
    }
};

TEST_F(OrderLists, MatchTheDouble) {
    const std::vector<std::vector<std::string>> chosenLists = {
        {"C"},
        {"A"},
        {"D"},
        {"X"},
        {"S"},
        {"M"},
        {"A", "B", "C", "D", "E", "M", "N", "S", "X", "Y"},
        {"Y", "X", "S", "N", "M", "E", "D", "C", "B", "A"},
        {"b", "c", Dash, "missing"},
    };
    for (const auto& chosen : chosenLists) {
        SCOPED_TRACE(::testing::PrintToString(chosen));
        Lists served = Build(*dm, chosen);
        Lists local = Build(*doubleDm, chosen);
        EXPECT_EQ(served.insert, local.insert);
        EXPECT_EQ(served.remove, local.remove);
        EXPECT_TRUE(served.messages.empty()) << ::testing::PrintToString(served.messages);
        EXPECT_EQ(served.messages, local.messages);
    }
}

TEST_F(OrderLists, ParentsComeFirstAcrossChainDiamondAndCycle) {
    EXPECT_EQ(Build(*dm, {"C"}).insert, (std::vector<std::string>{"A", "B", "C", Dash}));
    EXPECT_EQ(Build(*dm, {"D"}).insert, (std::vector<std::string>{"A", "B", "E", "D", Dash}));
    EXPECT_EQ(Build(*dm, {"A"}).remove,
              (std::vector<std::string>{"C", "D", "B", "E", "S", "A", Dash}));
    const Lists cycle = Build(*dm, {"X"});
    EXPECT_EQ(cycle.insert, (std::vector<std::string>{"Y", "X", Dash}));
    EXPECT_EQ(cycle.remove, (std::vector<std::string>{"Y", "X", Dash}));
}

}  // namespace
}  // namespace ds::e2e
