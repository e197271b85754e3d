// The foreign-key walks on the test double: placement, cycles, failures and the number of
// queries they send.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DatabaseError.h"
#include "ForeignKeyWalk.h"
#include "KeyFixtures.h"

namespace ds {
namespace {

using statements::ReferencedTablesWalk;
using statements::ReferencingTablesWalk;
using Lines = std::vector<std::string>;

constexpr const char* WalkFailed = "获取表引用顺序失败";

void RunWalk(OrderingWorld& world, WalkDirection direction, const std::string& start, Lines& list,
             WalkMemory& memory) {
    if (direction == WalkDirection::Referenced) {
        CollectReferencedTables(start, list, world.dm, world.messages, memory);
    } else {
        CollectReferencingTables(start, list, world.dm, world.messages, memory);
    }
}

void RunWalk(OrderingWorld& world, WalkDirection direction, const std::string& start, Lines& list) {
    WalkMemory memory;
    RunWalk(world, direction, start, list, memory);
}

std::string_view WalkText(WalkDirection direction) {
    return direction == WalkDirection::Referenced ? ReferencedTablesWalk : ReferencingTablesWalk;
}

constexpr WalkDirection Up = WalkDirection::Referenced;
constexpr WalkDirection Down = WalkDirection::Referencing;

// B references A through a key of two columns.
constexpr const char* TwoColumnKey = R"({
  "server": "localhost", "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{"name": "Db", "tables": [
    {"name": "A", "columns": [{"name": "Id1", "type": "int"}, {"name": "Id2", "type": "int"}]},
    {"name": "B", "columns": [{"name": "Id", "type": "int"}, {"name": "A1", "type": "int"},
                              {"name": "A2", "type": "int"}],
     "foreignKeys": [{"name": "FK_B_A", "columns": ["A1", "A2"], "references": "A",
                      "referencedColumns": ["Id1", "Id2"]}]}]}]})";

struct WalkCase {
    const char* label;
    std::string fixture;
    WalkDirection direction;
    std::string start;
    Lines before;
    Lines after;
};

TEST(ForeignKeyWalk, PlacesTablesInPostOrder) {
    const std::string chain = KeysFixture("A; B:A; C:B");
    const std::string diamond = KeysFixture("A; B:A; C:A; D:B C");
    const WalkCase cases[] = {
        {"chain up from the bottom", chain, Up, "C", {}, {"A", "B"}},
        {"chain down from the top", chain, Down, "A", {}, {"C", "B"}},
        {"chain up from the top", chain, Up, "A", {}, {}},
        {"chain down from the bottom", chain, Down, "C", {}, {}},
        {"start named in other case", chain, Up, "c", {}, {"A", "B"}},
        {"diamond up: A reached twice, appended once", diamond, Up, "D", {}, {"A", "B", "C"}},
        {"diamond down: D reached twice, appended once", diamond, Down, "A", {}, {"D", "B", "C"}},
        {"two-column key", TwoColumnKey, Up, "B", {}, {"A"}},
        {"two-column key down", TwoColumnKey, Down, "A", {}, {"B"}},
        {"only a self-reference, up", KeysFixture("S:S"), Up, "S", {}, {}},
        {"only a self-reference, down", KeysFixture("S:S"), Down, "S", {}, {}},
        {"self-reference beside a key, up", KeysFixture("A; S:S A"), Up, "S", {}, {"A"}},
        {"self-reference beside a key, down", KeysFixture("A; S:S A; T:S"), Down, "S", {}, {"T"}},
        {"earlier entry keeps its place, searched past separators",
         chain,
         Up,
         "C",
         {"X", Dash, "B"},
         {"X", Dash, "B", "A"}},
        {"earlier entry keeps its letter case",
         KeysFixture("Orders; Items:Orders"),
         Up,
         "Items",
         {"orders"},
         {"orders"}},
        {"starting table missing", chain, Up, "Nope", {"X"}, {"X"}},
        {"two-table cycle from inside", KeysFixture("A:B; B:A"), Up, "A", {}, {"B"}},
        // The server finds A for "A " and "a  "; the walk must know it on its chain.
        {"two-table cycle from a name with a trailing blank",
         KeysFixture("A:B; B:A"),
         Up,
         "A ",
         {},
         {"B"}},
        {"two-table cycle down from a name in other case with trailing blanks",
         KeysFixture("A:B; B:A"),
         Down,
         "a  ",
         {},
         {"B"}},
        {"two-table cycle entered by A: A last",
         KeysFixture("A:B; B:A; X:A"),
         Up,
         "X",
         {},
         {"B", "A"}},
        {"two-table cycle down, entered by A: A last",
         KeysFixture("A:B; B:A; X:A"),
         Down,
         "B",
         {},
         {"X", "A"}},
        {"two-table cycle down from A", KeysFixture("A:B; B:A; X:A"), Down, "A", {}, {"B", "X"}},
        {"three-table cycle from inside", KeysFixture("A:B; B:C; C:A"), Up, "A", {}, {"C", "B"}},
        {"three-table cycle entered by A: A last",
         KeysFixture("A:B; B:C; C:A; X:A"),
         Up,
         "X",
         {},
         {"C", "B", "A"}},
        {"three-table cycle down",
         KeysFixture("A:B; B:C; C:A; X:A"),
         Down,
         "A",
         {},
         {"B", "C", "X"}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.label);
        OrderingWorld world(c.fixture);
        Lines list = c.before;
        RunWalk(world, c.direction, c.start, list);
        EXPECT_EQ(list, c.after);
        EXPECT_TRUE(world.messages.messages.empty());
    }
}

TEST(ForeignKeyWalk, SendsTheWalkQueryWithBothParameters) {
    for (const WalkDirection direction : {Up, Down}) {
        OrderingWorld world(KeysFixture("A; B:A"));
        Lines list;
        RunWalk(world, direction, "B", list);
        const std::vector<std::string> log = world.engine->statementLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log[0], WalkText(direction));
        const SqlParameters expected{std::string("B"), std::string("B")};
        EXPECT_EQ(world.engine->parameterLog()[0], expected);
    }
}

TEST(ForeignKeyWalk, QueriesEachTableOnce) {
    struct CountCase {
        const char* label;
        std::string fixture;
        WalkDirection direction;
        std::string start;
        Lines queried;
    };
    const CountCase cases[] = {
        {"diamond up", KeysFixture("A; B:A; C:A; D:B C"), Up, "D", {"D", "B", "A", "C"}},
        {"diamond down", KeysFixture("A; B:A; C:A; D:B C"), Down, "A", {"A", "B", "D", "C"}},
        {"two-column key", TwoColumnKey, Up, "B", {"B", "A"}},
        {"three-table cycle", KeysFixture("A:B; B:C; C:A; X:A"), Up, "X", {"X", "A", "B", "C"}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.label);
        OrderingWorld world(c.fixture);
        Lines list;
        RunWalk(world, c.direction, c.start, list);
        EXPECT_EQ(world.tablesSent(WalkText(c.direction)), c.queried);
    }
}

TEST(ForeignKeyWalk, MemoryServesOneDirectionAcrossWalks) {
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    WalkMemory memory;
    Lines list;
    RunWalk(world, Up, "C", list, memory);
    list.push_back("C");
    RunWalk(world, Up, "B", list, memory);
    RunWalk(world, Up, "c", list, memory);
    EXPECT_EQ(world.tablesSent(ReferencedTablesWalk), (Lines{"C", "B", "A"}));
    EXPECT_EQ(list, (Lines{"A", "B", "C"}));

    RunWalk(world, Down, "B", list, memory);
    EXPECT_EQ(world.tablesSent(ReferencingTablesWalk), (Lines{"B", "C"}));
}

TEST(ForeignKeyWalk, MemoryIgnoresTrailingBlanksAsTheServerDoes) {
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    WalkMemory memory;
    Lines list;
    RunWalk(world, Up, "B ", list, memory);
    list.push_back("B ");
    RunWalk(world, Up, "C", list, memory);
    RunWalk(world, Up, "a", list, memory);
    // B is walked once, under its blank-padded name; A is remembered from beneath it.
    EXPECT_EQ(world.tablesSent(ReferencedTablesWalk), (Lines{"B ", "A", "C"}));
}

TEST(ForeignKeyWalk, MemoryIgnoresLetterCaseBeyondAscii) {
    OrderingWorld world(KeysFixture("Öl; Ärger:Öl"));
    WalkMemory memory;
    Lines list;
    RunWalk(world, Up, "Ärger", list, memory);
    list.push_back("Ärger");
    RunWalk(world, Up, "ÄRGER", list, memory);
    RunWalk(world, Up, "öL", list, memory);
    EXPECT_EQ(world.tablesSent(ReferencedTablesWalk), (Lines{"Ärger", "Öl"}));
    EXPECT_EQ(list, (Lines{"Öl", "Ärger"}));
}

TEST(ForeignKeyWalk, FailingStepShowsTheMessageOnceAndTheWalkGoesOn) {
    // D's and B's steps succeed; the connection is then lost, so A's and C's steps fail. Each
    // failing step is still appended by the step above it.
    OrderingWorld world(KeysFixture("A; B:A; C:A; D:B C"));
    world.engine->loseConnectionAfter(2);
    Lines list{"X"};
    RunWalk(world, Up, "D", list);
    EXPECT_EQ(list, (Lines{"X", "A", "B", "C"}));
    EXPECT_EQ(world.messages.count(MessageKind::Plain, WalkFailed), 2u);
    EXPECT_EQ(world.messages.messages.size(), 2u);
}

TEST(ForeignKeyWalk, FailingFirstStepAppendsNothing) {
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    world.engine->failStatementsContaining("BeReferencePos", "Timeout expired");
    Lines list;
    RunWalk(world, Up, "C", list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(world.messages.messages,
              (std::vector<RecordedMessage>{{MessageKind::Plain, WalkFailed}}));
}

TEST(ForeignKeyWalk, FailedWalkIsNotRemembered) {
    // C's step succeeds and B's fails, so neither counts as completed: once the connection is
    // back, the next walk from C with the same memory queries both again and finds A.
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    WalkMemory memory;
    world.engine->loseConnectionAfter(1);
    Lines list;
    RunWalk(world, Up, "C", list, memory);
    EXPECT_EQ(list, (Lines{"B"}));
    EXPECT_EQ(world.messages.messages.size(), 1u);

    world.engine->restoreConnection();
    world.engine->clearStatementLog();
    RunWalk(world, Up, "C", list, memory);
    EXPECT_EQ(list, (Lines{"B", "A"}));
    EXPECT_EQ(world.tablesSent(ReferencedTablesWalk), (Lines{"C", "B", "A"}));
    EXPECT_EQ(world.messages.messages.size(), 1u);
}

// Records the boxes and brings the lost connection back while the failure's box is shown: a
// failure that passes.
class ReconnectingSink final : public MessageSink {
public:
    ReconnectingSink(RecordingMessageSink& record, DoubleEngine& engine)
        : record_(record), engine_(engine) {}

protected:
    void showErrorBox(const std::string& text, const std::string& detail) override {
        record_.errorBox(text, detail);
    }
    void showPlainBox(const std::string& text, const std::string& detail) override {
        record_.plainBox(text, detail);
        engine_.restoreConnection();
    }
    void showInformationBox(const std::string& text, const std::string& detail) override {
        record_.informationBox(text, detail);
    }
    void showErrorReport(const std::string& text, const std::string& detail) override {
        record_.errorReport(text, detail);
    }

private:
    RecordingMessageSink& record_;
    DoubleEngine& engine_;
};

TEST(ForeignKeyWalk, PassingFailureForgetsWhatCompletedBeneathTheFailedStep) {
    // R -> M -> X, with X -> M closing a cycle, and M -> F -> P. X completes under M, then F's
    // query fails once. Reached again from Y, X must be walked again, and through it M and F,
    // so that P is found as it would be if nothing were remembered.
    OrderingWorld world(KeysFixture("P; F:P; X:M; M:X F; Y:X; R:M Y"));
    ReconnectingSink messages(world.messages, *world.engine);
    world.engine->loseConnectionAfter(3);  // R, M and X succeed; F fails
    Lines list;
    WalkMemory memory;
    CollectReferencedTables("R", list, world.dm, messages, memory);
    EXPECT_EQ(list, (Lines{"X", "F", "M", "P", "Y"}));
    EXPECT_EQ(world.messages.count(MessageKind::Plain, WalkFailed), 1u);
    EXPECT_EQ(world.tablesSent(ReferencedTablesWalk),
              (Lines{"R", "M", "X", "F", "Y", "X", "M", "F", "P"}));
}

TEST(ForeignKeyWalk, LatticeOfMillionsOfPathsIsWalkedOncePerTable) {
    // 2^29 paths lead from the bottom to the top. The statement budget makes a walk that re-walks
    // tables fail fast (with messages) instead of running for ever.
    constexpr int Levels = 30;
    const Lines tables = LatticeTables(Levels);
    struct LatticeCase {
        WalkDirection direction;
        std::string start;
    };
    for (const LatticeCase& c : {LatticeCase{Up, "L29a"}, LatticeCase{Down, "L0a"}}) {
        SCOPED_TRACE(c.start);
        OrderingWorld world(KeysFixture(LatticeKeys(Levels)));
        world.engine->loseConnectionAfter(2 * tables.size());
        Lines list;
        RunWalk(world, c.direction, c.start, list);
        EXPECT_TRUE(world.messages.messages.empty());

        // Every table but the start and the other table of its level, each once, each after the
        // two tables that it depends on in this direction.
        ASSERT_EQ(list.size(), tables.size() - 2);
        const auto position = [&](const std::string& name) {
            return std::find(list.begin(), list.end(), name) - list.begin();
        };
        for (int level = 1; level + 1 < Levels; ++level) {
            const int before = c.direction == Up ? level - 1 : level + 1;
            for (const char side : {'a', 'b'}) {
                const std::string table = "L" + std::to_string(level) + side;
                for (const char other : {'a', 'b'}) {
                    const std::string dependency = "L" + std::to_string(before) + other;
                    EXPECT_LT(position(dependency), position(table)) << table;
                }
            }
        }
        Lines queried = world.tablesSent(WalkText(c.direction));
        EXPECT_EQ(queried.size(), tables.size() - 1);
        std::sort(queried.begin(), queried.end());
        EXPECT_EQ(std::adjacent_find(queried.begin(), queried.end()), queried.end());
    }
}

}  // namespace
}  // namespace ds
