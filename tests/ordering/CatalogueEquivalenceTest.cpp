// The walks and order lists over the foreign keys read at once (ForeignKeyCatalog) against the
// per-table queries they replace (PerTableOrdering.h), on hand-made and random databases: the
// same lists, the same messages, the same failures and the same progress, whatever the names
// that views, procedures and constraints share with tables, the letter case, the trailing
// blanks, the self-references and cycles, the schemas and the tables that do not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "ForeignKeyWalk.h"
#include "KeyFixtures.h"
#include "OrderLists.h"
#include "PerTableOrdering.h"
#include "RandomCatalogue.h"
#include "SchemasFixture.h"

namespace ds {
namespace {

using Lines = std::vector<std::string>;

// What a command or walk left behind.
struct Outcome {
    Lines list;
    std::string failureType;  // empty when nothing was thrown
    std::string failure;
    std::vector<RecordedMessage> messages;
    std::vector<std::string> details;
    std::vector<ProgressCall> progress;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << ::testing::PrintToString(o.list);
    if (!o.failureType.empty()) {
        out << " thrown " << o.failureType << " \"" << o.failure << "\"";
    }
    return out << " messages " << ::testing::PrintToString(o.messages);
}

template <typename Run>
Outcome Observe(Run run) {
    Outcome outcome;
    RecordingMessageSink messages;
    RecordingProgressSink progress;
    try {
        outcome.list = run(progress, messages);
    } catch (const std::exception& failure) {
        outcome.failureType = typeid(failure).name();
        outcome.failure = failure.what();
    }
    outcome.messages = messages.messages;
    for (const RecordedMessage& m : messages.messages) {
        outcome.details.push_back(m.detail);
    }
    outcome.progress = progress.calls;
    return outcome;
}

// A data module on its own engine, so that each way sees the server fresh.
struct World {
    explicit World(const ServerFixture& fixture, std::string_view database = "Db")
        : engine(LoadFixture(fixture)), dm(*engine) {
        dm.connection.setConnectionString(LoginConnectionString("sa", "pw", database));
    }
    explicit World(std::string_view json, std::string_view database = "Db")
        : engine(LoadFixture(json)), dm(*engine) {
        dm.connection.setConnectionString(LoginConnectionString("sa", "pw", database));
    }
    std::unique_ptr<DoubleEngine> engine;
    DataModule dm;
};

Outcome NewOrderList(World& world, bool insert, const Lines& chosen,
                     ListNames names = ListNames::Bare) {
    return Observe([&](ProgressSink& progress, MessageSink& messages) {
        return insert ? BuildInsertOrderList(chosen, world.dm, progress, messages, names)
                      : BuildDeleteOrderList(chosen, world.dm, progress, messages, names);
    });
}

Outcome OldOrderList(World& world, bool insert, const Lines& chosen, bool remember,
                     ListNames names = ListNames::Bare) {
    return Observe([&](ProgressSink& progress, MessageSink& messages) {
        return per_table::BuildOrderList(insert, chosen, world.dm, progress, messages, remember,
                                         names);
    });
}

// Several walks in a row with one memory, each starting table appended after its walk (as the
// order lists do), from a list that holds `before`.
Outcome NewWalks(World& world, WalkDirection direction, const Lines& starts, const Lines& before) {
    return Observe([&](ProgressSink&, MessageSink& messages) {
        Lines list = before;
        WalkMemory memory;
        for (const std::string& start : starts) {
            if (direction == WalkDirection::Referenced) {
                CollectReferencedTables(start, list, world.dm, messages, memory);
            } else {
                CollectReferencingTables(start, list, world.dm, messages, memory);
            }
            list.push_back(start);
        }
        return list;
    });
}

Outcome OldWalks(World& world, WalkDirection direction, const Lines& starts, const Lines& before,
                 bool remember) {
    return Observe([&](ProgressSink&, MessageSink& messages) {
        Lines list = before;
        WalkMemory memory;
        for (const std::string& start : starts) {
            per_table::CollectTables(direction, start, list, world.dm, messages, memory, remember);
            list.push_back(start);
        }
        return list;
    });
}

// The old way without its memory sends a query per path through the keys; on a database with
// many paths it is left out (the budget ends it with messages of its own).
constexpr std::size_t ForgetfulBudget = 20000;

// What the random databases gave, so that the test can tell that they reach the corners.
struct Tally {
    int compared = 0;       // comparisons made
    int forgetful = 0;      // of them with the old way without memory
    int failed = 0;         // outcomes that were a failure (a name that two schemas share)
    int walkedFurther = 0;  // lists that a walk made longer than the chosen tables
    int qualified = 0;      // qualified lists that name some table "[schema].[name]"
};

// Runs both ways on `fixture` for `chosen`, both commands; the old one with and without its
// memory of completed walks.
void CompareOrderLists(const ServerFixture& fixture, const Lines& chosen, Tally& tally,
                       ListNames names = ListNames::Bare) {
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(::testing::PrintToString(chosen) + (insert ? " insert" : " delete") +
                     (names == ListNames::Qualified ? " qualified" : ""));
        World fresh(fixture);
        const Outcome now = NewOrderList(fresh, insert, chosen, names);
        tally.failed += now.failureType.empty() ? 0 : 1;
        tally.walkedFurther += now.list.size() > 2 * chosen.size() ? 1 : 0;
        tally.qualified += names == ListNames::Qualified &&
                                   std::any_of(now.list.begin(), now.list.end(),
                                               [](const std::string& line) {
                                                   return ReadQualifiedEntry(line).has_value();
                                               })
                               ? 1
                               : 0;
        World old(fixture);
        EXPECT_EQ(now, OldOrderList(old, insert, chosen, true, names));
        ++tally.compared;
        World forgetful(fixture);
        forgetful.engine->loseConnectionAfter(ForgetfulBudget);
        const Outcome withoutMemory = OldOrderList(forgetful, insert, chosen, false, names);
        if (!forgetful.engine->connectionLost()) {
            EXPECT_EQ(now, withoutMemory);
            ++tally.compared;
            ++tally.forgetful;
        }
    }
}

void CompareWalks(const ServerFixture& fixture, const Lines& starts, const Lines& before,
                  Tally& tally) {
    for (const WalkDirection direction : {WalkDirection::Referenced, WalkDirection::Referencing}) {
        SCOPED_TRACE(::testing::PrintToString(starts) +
                     (direction == WalkDirection::Referenced ? " up" : " down"));
        World fresh(fixture);
        const Outcome now = NewWalks(fresh, direction, starts, before);
        World old(fixture);
        EXPECT_EQ(now, OldWalks(old, direction, starts, before, true));
        ++tally.compared;
        World forgetful(fixture);
        forgetful.engine->loseConnectionAfter(ForgetfulBudget);
        const Outcome withoutMemory = OldWalks(forgetful, direction, starts, before, false);
        if (!forgetful.engine->connectionLost()) {
            EXPECT_EQ(now, withoutMemory);
            ++tally.compared;
            ++tally.forgetful;
        }
    }
}

TEST(CatalogueEquivalence, RandomDatabases) {
    constexpr int Seeds = 300;
    Tally tally;
    for (int seed = 0; seed < Seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomCatalogue random(static_cast<std::uint32_t>(seed));
        const ServerFixture fixture = random.fixture();
        for (int list = 0; list < 3; ++list) {
            CompareOrderLists(fixture, random.chosen(fixture), tally);
        }
        // The command line's lists, whose walks look tables up by schema and name where a name
        // is shared.
        for (int list = 0; list < 2; ++list) {
            CompareOrderLists(fixture, random.qualifiedChosen(fixture), tally,
                              ListNames::Qualified);
        }
        const Lines before = random.chosen(fixture);
        CompareWalks(fixture, random.chosen(fixture), before, tally);
        if (HasFailure()) {
            break;  // one seed's trace is enough to read
        }
    }
    // The corners are reached: most comparisons include the old way without memory, some lists
    // fail on a shared name, many grow by their walks, and many qualified lists tell tables of
    // a shared name apart.
    EXPECT_GT(tally.compared, Seeds * 12);
    EXPECT_GT(tally.forgetful, Seeds * 5);
    EXPECT_GT(tally.failed, Seeds / 10);
    EXPECT_GT(tally.walkedFurther, Seeds / 2);
    EXPECT_GT(tally.qualified, Seeds / 10);
    std::printf(
        "compared %d (%d without memory), %d failures, %d lists grown by walks, %d qualified\n",
        tally.compared, tally.forgetful, tally.failed, tally.walkedFurther, tally.qualified);
}

// Databases built to hit one corner each, with lists that walk into it.
TEST(CatalogueEquivalence, HandMadeDatabases) {
    // A view (named later, so with the higher id) and a procedure share the names of tables in
    // other schemas; a key constraint is named like a table of another schema.
    const std::string sharedNames = R"({
      "logins": [{"name": "sa", "password": "pw"}],
      "databases": [{"name": "Db", "tables": [
        {"name": "A", "columns": [{"name": "Id", "type": "int"}]},
        {"name": "B", "schema": "Sales", "columns": [{"name": "Id", "type": "int"},
                                                     {"name": "AId", "type": "int"}],
         "foreignKeys": [{"name": "C", "columns": ["AId"], "references": "A",
                          "referencedColumns": ["Id"]}]},
        {"name": "C", "columns": [{"name": "Id", "type": "int"}, {"name": "BId", "type": "int"}],
         "foreignKeys": [{"name": "FK_C_B", "columns": ["BId"], "references": "B",
                          "referencesSchema": "Sales", "referencedColumns": ["Id"]}]},
        {"name": "D", "columns": [{"name": "Id", "type": "int"}, {"name": "AId", "type": "int"}],
         "foreignKeys": [{"name": "FK_D_A", "columns": ["AId"], "references": "A",
                          "referencedColumns": ["Id"]}]}],
       "objects": [{"name": "A", "schema": "Sales", "type": "V"},
                   {"name": "d", "schema": "Person", "type": "P"}]}]})";
    // Letter case beyond ASCII, trailing blanks and a key on the table itself.
    const std::string cases = R"({
      "logins": [{"name": "sa", "password": "pw"}],
      "databases": [{"name": "Db", "tables": [
        {"name": "Öl", "columns": [{"name": "Id", "type": "int"}]},
        {"name": "Ärger", "columns": [{"name": "Id", "type": "int"}, {"name": "P", "type": "int"}],
         "foreignKeys": [{"name": "FK1", "columns": ["P"], "references": "Öl",
                          "referencedColumns": ["Id"]},
                         {"name": "FK2", "columns": ["P"], "references": "Ärger",
                          "referencedColumns": ["Id"]}]},
        {"name": "x", "columns": [{"name": "Id", "type": "int"}, {"name": "P", "type": "int"}],
         "foreignKeys": [{"name": "FK3", "columns": ["P"], "references": "ärger",
                          "referencedColumns": ["Id"]}]}]}]})";
    struct Case {
        const char* label;
        std::string json;
        std::string database;
        std::vector<Lines> lists;
    };
    const Case hand[] = {
        {"chain",
         KeysFixture("A; B:A; C:B"),
         "Db",
         {{"C"}, {"A", "B", "C"}, {"C", "B", "A"}, {"B", "C"}, {"b ", "C"}, {"Nope", "c"}}},
        {"diamond", KeysFixture("A; B:A; C:A; D:B C"), "Db", {{"D"}, {"A"}, {"C", "D", "B"}}},
        {"cycles",
         KeysFixture("A:B; B:C; C:A; X:A; Y:Y X"),
         "Db",
         {{"X"}, {"A"}, {"Y", "C"}, {"a  ", "x"}}},
        {"names shared with views, procedures and constraints",
         sharedNames,
         "Db",
         {{"C"}, {"D"}, {"A"}, {"B"}, {"D", "C", "A"}, {"d", "c "}}},
        {"letter case, trailing blanks, self-reference",
         cases,
         "Db",
         {{"x"}, {"ÄRGER"}, {"öl"}, {"Ärger ", "X", "ÖL"}}},
        {"schemas", SchemasFixtureJson, "Shop", {SchemasShopTables, {"Orders"}, {"Address"}}},
        {"a name that two schemas share",
         SchemasFixtureJson,
         "Twins",
         {{"Parent", "Item"}, {"Item"}, {"Basket"}, {"Parent"}}},
    };
    for (const Case& c : hand) {
        SCOPED_TRACE(c.label);
        for (const Lines& chosen : c.lists) {
            for (const bool insert : {true, false}) {
                SCOPED_TRACE(::testing::PrintToString(chosen) + (insert ? " insert" : " delete"));
                World fresh(c.json, c.database);
                World old(c.json, c.database);
                World forgetful(c.json, c.database);
                const Outcome now = NewOrderList(fresh, insert, chosen);
                EXPECT_EQ(now, OldOrderList(old, insert, chosen, true));
                EXPECT_EQ(now, OldOrderList(forgetful, insert, chosen, false));
            }
        }
    }
}

TEST(CatalogueEquivalence, LatticeOfMillionsOfPaths) {
    // Only the old way with its memory can walk it; both give the same lists.
    constexpr int Levels = 30;
    Lines chosen = LatticeTables(Levels);
    std::rotate(chosen.begin(), chosen.begin() + 17, chosen.end());
    for (const bool insert : {true, false}) {
        World fresh(KeysFixture(LatticeKeys(Levels)));
        World old(KeysFixture(LatticeKeys(Levels)));
        EXPECT_EQ(NewOrderList(fresh, insert, chosen), OldOrderList(old, insert, chosen, true));
    }
}

// Failures the two ways meet alike: the connection lost before the command (the catalogue query
// that resolves the names fails), lost after it (the foreign keys, like the old first check
// query, cannot be read), and a walk whose connection is gone from its start.
TEST(CatalogueEquivalence, FailuresBeforeAnyWalk) {
    const std::string chain = KeysFixture("A; B:A; C:B");
    for (const std::size_t after : {0u, 1u}) {
        for (const bool insert : {true, false}) {
            SCOPED_TRACE(std::to_string(after) + (insert ? " insert" : " delete"));
            World fresh(chain);
            World old(chain);
            fresh.engine->loseConnectionAfter(after);
            old.engine->loseConnectionAfter(after);
            const Outcome now = NewOrderList(fresh, insert, {"B", "C"});
            EXPECT_FALSE(now.failureType.empty());
            EXPECT_EQ(now, OldOrderList(old, insert, {"B", "C"}, true));
        }
    }
    for (const WalkDirection direction : {WalkDirection::Referenced, WalkDirection::Referencing}) {
        World fresh(chain);
        World old(chain);
        fresh.engine->loseConnectionAfter(0);
        old.engine->loseConnectionAfter(0);
        const Outcome now = NewWalks(fresh, direction, {"B"}, {"X"});
        EXPECT_EQ(now.messages.size(), 1u);
        EXPECT_EQ(now, OldWalks(old, direction, {"B"}, {"X"}, true));
    }
}

// Where the two ways part: a connection lost in the middle of the old walks failed their later
// steps (a message each, and what lay beyond them missing from the list); the foreign keys read
// at once leave nothing to fail there, and the lists come out as without the failure.
TEST(CatalogueEquivalence, NoFailureInTheMiddleOfAWalk) {
    const std::string chain = KeysFixture("A; B:A; C:B");
    World old(chain);
    old.engine->loseConnectionAfter(1);  // C's step succeeds, B's fails
    const Outcome failed = OldWalks(old, WalkDirection::Referenced, {"C"}, {}, true);
    EXPECT_EQ(failed.list, (Lines{"B", "C"}));
    EXPECT_EQ(failed.messages.size(), 1u);

    World fresh(chain);
    fresh.engine->loseConnectionAfter(1);  // the one query that the walk sends succeeds
    const Outcome now = NewWalks(fresh, WalkDirection::Referenced, {"C"}, {});
    World clean(chain);
    EXPECT_EQ(now, OldWalks(clean, WalkDirection::Referenced, {"C"}, {}, true));
    EXPECT_EQ(now.list, (Lines{"A", "B", "C"}));
    EXPECT_TRUE(now.messages.empty());
}

}  // namespace
}  // namespace ds
