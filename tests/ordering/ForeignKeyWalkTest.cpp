// The foreign-key walks on the test double: placement, cycles, failures, the one query they send
// and what they remember.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DatabaseError.h"
#include "ForeignKeyWalk.h"
#include "KeyFixtures.h"

namespace ds {
namespace {

using statements::ForeignKeys;
using Lines = std::vector<std::string>;

// Checks the foreign-key walks by building a small database from a key notation, walking it in one
// direction and comparing the list that results. The list and the WalkMemory belong to the test
// and are passed by reference, so several walks can build on each other; the starting table is not
// appended by its own walk, and a test that needs it there pushes it afterwards. Other checks look
// at the messages shown, at the statements the engine logged and at which tables the memory holds
// as completed. Failures are injected into the engine by a fragment of the statement text.
constexpr const char* WalkFailed = "获取表引用顺序失败";

// The form for tests that inspect the memory or carry it from one walk to the next. Whatever the
// list holds already stays, and the walk appends behind it.
void RunWalk(OrderingWorld& world, WalkDirection direction, const std::string& start, Lines& list,
             WalkMemory& memory) {
    if (direction == WalkDirection::Referenced) {
        CollectReferencedTables(start, list, world.dm, world.messages, memory);
    } else {
        CollectReferencingTables(start, list, world.dm, world.messages, memory);
    }
}

// Starts with an empty memory that dies with the call, so nothing completed by an earlier walk can
// shorten this one.
void RunWalk(OrderingWorld& world, WalkDirection direction, const std::string& start, Lines& list) {
    WalkMemory memory;
    RunWalk(world, direction, start, list, memory);
}

// Up goes from a table to those it references, Down to those that reference it. With the keys "A;
// B:A", where B references A, Up from B finds A and Down from A finds B.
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

// One walk in the table of cases: the keys, the direction and start, and the list on both sides of
// the walk.
struct WalkCase {
    const char* label;
    std::string fixture;
    WalkDirection direction;
    std::string start;
    Lines before;
    // The whole list as expected, with the entries of before in front and without the start.
    Lines after;
};

// A table is appended once the walk beneath it is done, so what it leads to stands earlier in the
// list. Up from D in the diamond goes to B, then A, appends A and B, then comes to C, finds A
// already listed and appends C: A, B, C.
TEST(ForeignKeyWalk, PlacesTablesInPostOrder) {
    const std::string chain = KeysFixture("A; B:A; C:B");
    const std::string diamond = KeysFixture("A; B:A; C:A; D:B C");
    // In the cycles a table that is still on the current chain is not entered again. From X in
    // "A:B; B:C; C:A; X:A" the walk goes to A, B and C, meets A once more, turns back and appends
    // C, B, A. A table listed beforehand is still walked: with B in the list already, the walk
    // from C leaves B where it is and appends A behind it.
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
        // Holds for the missing starting table too: a name without keys is an empty walk and no
        // failure.
        EXPECT_TRUE(world.messages.messages.empty());
    }
}

// The number of statements must not grow with the number of tables. Both starts have the other
// three tables ahead of them, so a query per step would show up in the log.
TEST(ForeignKeyWalk, ReadsEveryForeignKeyWithOneQuery) {
    for (const WalkDirection direction : {Up, Down}) {
        OrderingWorld world(KeysFixture("A; B:A; C:B; D:C B"));
        Lines list;
        RunWalk(world, direction, direction == Up ? "D" : "A", list);
        EXPECT_EQ(world.engine->statementLog(), Lines{std::string(ForeignKeys)});
        // One empty parameter set, so the query is not narrowed to the starting table.
        EXPECT_EQ(world.engine->parameterLog(), std::vector<SqlParameters>{SqlParameters{}});
    }
}

// Unlike the list, the memory includes the start. A in the upward diamond is reached through B and
// through C but counts once, which makes four completions for four tables.
TEST(ForeignKeyWalk, RemembersEachTableItWalked) {
    struct MemoryCase {
        const char* label;
        std::string fixture;
        WalkDirection direction;
        std::string start;
        // Tested for membership only, so the order of the names here has no effect.
        Lines walked;
    };
    const MemoryCase cases[] = {
        {"diamond up", KeysFixture("A; B:A; C:A; D:B C"), Up, "D", {"D", "B", "A", "C"}},
        {"diamond down", KeysFixture("A; B:A; C:A; D:B C"), Down, "A", {"A", "B", "D", "C"}},
        {"two-column key", TwoColumnKey, Up, "B", {"B", "A"}},
        {"three-table cycle", KeysFixture("A:B; B:C; C:A; X:A"), Up, "X", {"X", "A", "B", "C"}},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.label);
        OrderingWorld world(c.fixture);
        WalkMemory memory;
        Lines list;
        RunWalk(world, c.direction, c.start, list, memory);
        for (const std::string& table : c.walked) {
            EXPECT_TRUE(memory.completed(c.direction, table)) << table;
        }
        // The mark equals the number of completions in that direction; together with the loop
        // above it shows that nothing beyond the expected tables was recorded.
        EXPECT_EQ(memory.mark(c.direction), c.walked.size());
        EXPECT_EQ(memory.mark(c.direction == Up ? Down : Up), 0u);
    }
}

// A completed table is skipped by later walks in the same direction, while the other direction
// keeps its own record.
TEST(ForeignKeyWalk, MemoryServesOneDirectionAcrossWalks) {
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    WalkMemory memory;
    Lines list;
    RunWalk(world, Up, "C", list, memory);
    // Appended by hand, as the walk leaves out its start. The next two walks start from remembered
    // tables and must change neither the list nor the mark.
    list.push_back("C");
    RunWalk(world, Up, "B", list, memory);
    RunWalk(world, Up, "c", list, memory);
    EXPECT_EQ(memory.mark(Up), 3u);  // C, B and A, each once
    EXPECT_EQ(list, (Lines{"A", "B", "C"}));

    // B and C were completed upwards, yet both have to be walked again downwards, since other keys
    // are followed there.
    RunWalk(world, Down, "B", list, memory);
    EXPECT_EQ(memory.mark(Down), 2u);  // B and C
    EXPECT_TRUE(memory.completed(Down, "c"));
}

TEST(ForeignKeyWalk, MemoryIgnoresTrailingBlanksAsTheServerDoes) {
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    WalkMemory memory;
    Lines list;
    RunWalk(world, Up, "B ", list, memory);
    // The padded name goes into the list on purpose: the walk from C finds the table as B and must
    // take this entry for it, or B would be listed twice.
    list.push_back("B ");
    RunWalk(world, Up, "C", list, memory);
    RunWalk(world, Up, "a", list, memory);
    // B is walked once, under its blank-padded name; A is remembered from beneath it.
    EXPECT_EQ(memory.mark(Up), 3u);
    EXPECT_TRUE(memory.completed(Up, "B"));
    EXPECT_EQ(list, (Lines{"A", "B "}));
}

// Folding only A to Z would keep Ä and ä apart, and the second and third walks would then record
// their tables anew and push the mark past 2.
TEST(ForeignKeyWalk, MemoryIgnoresLetterCaseBeyondAscii) {
    OrderingWorld world(KeysFixture("Öl; Ärger:Öl"));
    WalkMemory memory;
    Lines list;
    RunWalk(world, Up, "Ärger", list, memory);
    list.push_back("Ärger");
    RunWalk(world, Up, "ÄRGER", list, memory);
    RunWalk(world, Up, "öL", list, memory);
    EXPECT_EQ(memory.mark(Up), 2u);
    EXPECT_TRUE(memory.completed(Up, "äRGER"));
    EXPECT_EQ(list, (Lines{"Öl", "Ärger"}));
}

TEST(ForeignKeyWalk, UnreadableForeignKeysShowTheMessageOnceAndAppendNothing) {
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    world.engine->failStatementsContaining("sysforeignkeys", "Timeout expired");
    for (const WalkDirection direction : {Up, Down}) {
        // The world serves both directions, so the first one's message has to go before the exact
        // comparison below.
        world.messages.clear();
        Lines list{"X"};
        RunWalk(world, direction, direction == Up ? "C" : "A", list);
        EXPECT_EQ(list, Lines{"X"});
        // Stops the test on a mismatch, because the next line indexes the first message.
        ASSERT_EQ(world.messages.messages,
                  (std::vector<RecordedMessage>{{MessageKind::Plain, WalkFailed}}));
        EXPECT_EQ(world.messages.messages[0].detail, "Timeout expired");
    }
}

TEST(ForeignKeyWalk, FailedStepShowsTheMessageAndIsNotRemembered) {
    // The names a walk finds are resolved with a resolver whose catalogue query fails at first:
    // C's step fails at B, shows the message and throws nothing; C is not remembered, so once
    // the catalogue answers, the next walk from C with the same memory walks C and finds B and A.
    OrderingWorld world(KeysFixture("A; B:A; C:B"));
    // Read before the failure is set, so the keys are at hand and only the lookup of names can
    // fail.
    const ForeignKeyCatalog keys = ForeignKeyCatalog::read(world.dm);
    TableNameResolver names(world.dm);
    WalkMemory memory;
    world.engine->failStatementsContaining("sys.tables", "Timeout expired");
    Lines list;
    CollectReferencedTables("C", list, keys, world.messages, memory, &names);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(world.messages.count(MessageKind::Plain, WalkFailed), 1u);
    EXPECT_FALSE(memory.completed(Up, "C"));

    world.engine->clearFailures();
    // The same resolver and memory are used again, so neither may hold on to the earlier failure:
    // the resolver has to ask once more, and C must not count as done.
    CollectReferencedTables("C", list, keys, world.messages, memory, &names);
    EXPECT_EQ(list, (Lines{"A", "B"}));
    // Still the one message of the first walk; the second added none.
    EXPECT_EQ(world.messages.messages.size(), 1u);
    EXPECT_TRUE(memory.completed(Up, "C"));
}

TEST(ForeignKeyWalk, ForgettingDropsWhatCompletedSinceTheMark) {
    // A step that fails forgets every completion recorded while it ran, in its direction only.
    WalkMemory memory;
    memory.markCompleted(Up, "A");
    memory.markCompleted(Down, "A");
    // Taken after A, so the mark is 1 and A lies before it; X and "m " come later and are dropped.
    const std::size_t mark = memory.mark(Up);
    memory.markCompleted(Up, "X");
    memory.markCompleted(Up, "m ");
    memory.forgetSince(Up, mark);
    EXPECT_TRUE(memory.completed(Up, "a"));
    EXPECT_FALSE(memory.completed(Up, "X"));
    EXPECT_FALSE(memory.completed(Up, "M"));
    EXPECT_TRUE(memory.completed(Down, "A"));
    // A forgotten table can be completed again, as happens when a later walk gets through it.
    memory.markCompleted(Up, "X");
    EXPECT_TRUE(memory.completed(Up, "x"));
}

// Also compares the order of the tables, not just the end of the walk.
TEST(ForeignKeyWalk, LatticeOfMillionsOfPathsIsWalkedOncePerTable) {
    // 2^29 paths lead from the bottom to the top; a walk that walked a table again for each path
    // would not end.
    constexpr int Levels = 30;
    const Lines tables = LatticeTables(Levels);
    struct LatticeCase {
        WalkDirection direction;
        std::string start;
    };
    for (const LatticeCase& c : {LatticeCase{Up, "L29a"}, LatticeCase{Down, "L0a"}}) {
        SCOPED_TRACE(c.start);
        OrderingWorld world(KeysFixture(LatticeKeys(Levels)));
        Lines list;
        RunWalk(world, c.direction, c.start, list);
        EXPECT_TRUE(world.messages.messages.empty());

        // Every table but the start and the other table of its level, each once, each after the
        // two tables that it depends on in this direction.
        ASSERT_EQ(list.size(), tables.size() - 2);
        // A name that is not in the list gets the position past the end, so a missing dependency
        // fails the comparison below.
        const auto position = [&](const std::string& name) {
            return std::find(list.begin(), list.end(), name) - list.begin();
        };
        // Levels 1 to 28 have a neighbour on both sides, so the same bounds serve both directions.
        // Going up, L5a must come after L4a and L4b; going down, after L6a and L6b.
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
        EXPECT_EQ(world.engine->statementLog().size(), 1u);
    }
}

}  // namespace
}  // namespace ds
