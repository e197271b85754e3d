// The insert-order and delete-order commands on the test double.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DatabaseError.h"
#include "KeyFixtures.h"
#include "OrderLists.h"
#include "SchemasFixture.h"
#include "TableNameResolver.h"

namespace ds {
namespace {

using statements::ForeignKeys;
using statements::UserTableSchemas;
using Lines = std::vector<std::string>;

Lines Insert(OrderingWorld& world, const Lines& chosen) {
    return BuildInsertOrderList(chosen, world.dm, world.progress, world.messages);
}

Lines Delete(OrderingWorld& world, const Lines& chosen) {
    return BuildDeleteOrderList(chosen, world.dm, world.progress, world.messages);
}

// The command line's lists, whose entries name a table "[schema].[name]" where its bare name
// does not tell it apart.
Lines QualifiedInsert(OrderingWorld& world, const Lines& chosen) {
    return BuildInsertOrderList(chosen, world.dm, world.progress, world.messages,
                                ListNames::Qualified);
}

Lines QualifiedDelete(OrderingWorld& world, const Lines& chosen) {
    return BuildDeleteOrderList(chosen, world.dm, world.progress, world.messages,
                                ListNames::Qualified);
}

// B references A and C references B; no other keys.
const std::string Chain = KeysFixture("A; B:A; C:B");

TEST(OrderLists, WorkedExample) {
    struct Row {
        Lines chosen;
        Lines insertOrder;
        Lines deleteOrder;
    };
    const Row rows[] = {
        {{"C"}, {"A", "B", "C", Dash}, {"C", Dash}},
        {{"A"}, {"A", Dash}, {"C", "B", "A", Dash}},
        {{"B"}, {"A", "B", Dash}, {"C", "B", Dash}},
        {{"A", "B", "C"}, {"A", Dash, "B", Dash, "C", Dash}, {"C", "B", "A", Dash}},
        {{"C", "B", "A"}, {"A", "B", "C", Dash}, {"C", Dash, "B", Dash, "A", Dash}},
        {{"B", "C"}, {"A", "B", Dash, "C", Dash}, {"C", "B", Dash}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.chosen));
        OrderingWorld world(Chain);
        EXPECT_EQ(Insert(world, row.chosen), row.insertOrder);
        EXPECT_EQ(Delete(world, row.chosen), row.deleteOrder);
        EXPECT_TRUE(world.messages.messages.empty());
    }
}

TEST(OrderLists, EdgeCases) {
    struct Case {
        const char* label;
        std::string fixture;
        Lines chosen;
        Lines insertOrder;
        Lines deleteOrder;
    };
    const Case cases[] = {
        {"nothing chosen", Chain, {}, {}, {}},
        {"only separators", Chain, {Dash, Dash}, {}, {}},
        {"same table twice in other case", Chain, {"B", "b"}, {"A", "B", Dash}, {"C", "B", Dash}},
        // The server takes "b " for B: the script would otherwise hold B's rows twice.
        {"same table twice, once with a trailing blank",
         Chain,
         {"B", "b "},
         {"A", "B", Dash},
         {"C", "B", Dash}},
        {"a walk finds a table chosen with a trailing blank",
         Chain,
         {"A ", "C"},
         {"A ", Dash, "B", "C", Dash},
         {"C", "B", "A ", Dash}},
        {"table missing from the database",
         Chain,
         {"Nope", "C"},
         {"Nope", Dash, "A", "B", "C", Dash},
         {"Nope", Dash, "C", Dash}},
        {"separators between chosen tables",
         Chain,
         {Dash, "C", Dash, "A"},
         {"A", "B", "C", Dash},
         {"C", Dash, "B", "A", Dash}},
        {"self-reference beside a key",
         KeysFixture("A; S:S A; T:S"),
         {"S"},
         {"A", "S", Dash},
         {"T", "S", Dash}},
        {"two-table cycle",
         KeysFixture("A:B; B:A"),
         {"A", "B"},
         {"B", "A", Dash},
         {"B", "A", Dash}},
        {"two-table cycle chosen with a trailing blank: its walk never appends it",
         KeysFixture("A:B; B:A"),
         {"A "},
         {"B", "A ", Dash},
         {"B", "A ", Dash}},
        {"three-table cycle",
         KeysFixture("A:B; B:C; C:A"),
         {"A", "B", "C"},
         {"C", "B", "A", Dash},
         {"B", "C", "A", Dash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OrderingWorld world(c.fixture);
        EXPECT_EQ(Insert(world, c.chosen), c.insertOrder);
        EXPECT_EQ(Delete(world, c.chosen), c.deleteOrder);
        EXPECT_TRUE(world.messages.messages.empty());
    }
}

TEST(OrderLists, SendsTwoCatalogueQueriesPerCommand) {
    // The query that resolves the names and the one that reads every foreign key, once each,
    // whatever the tables chosen; none when no table is chosen.
    const Lines sent = {std::string(UserTableSchemas), std::string(ForeignKeys)};
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert order" : "delete order");
        OrderingWorld world(Chain);
        insert ? Insert(world, {"C", Dash, "A", "Nope", "b"}) : Delete(world, {"C", "A", "Nope"});
        EXPECT_EQ(world.engine->statementLog(), sent);
        world.engine->clearStatementLog();
        insert ? Insert(world, {Dash}) : Delete(world, {});
        EXPECT_TRUE(world.engine->statementLog().empty());
    }
}

TEST(OrderLists, ShowsProgressPerChosenTable) {
    for (const bool insert : {true, false}) {
        OrderingWorld world(Chain);
        insert ? Insert(world, {"A", Dash, "C"}) : Delete(world, {"A", Dash, "C"});
        using K = ProgressCallKind;
        const std::vector<ProgressCall> expected{
            {K::Show, {}},           {K::ProcessPending, {}},     {K::SetText, "正在处理表A"},
            {K::ProcessPending, {}}, {K::SetText, "正在处理表C"}, {K::ProcessPending, {}},
            {K::Hide, {}},           {K::ProcessPending, {}},
        };
        EXPECT_EQ(world.progress.calls, expected);
        EXPECT_FALSE(world.progress.visible);
    }
}

TEST(OrderLists, LostConnectionInTheCatalogueEndsTheCommand) {
    // Lost before the command, or after the names were resolved (the foreign keys cannot be
    // read): the command fails at the first chosen table, as the window's general report shows.
    for (const std::size_t after : {0u, 1u}) {
        for (const bool insert : {true, false}) {
            SCOPED_TRACE(std::to_string(after) + (insert ? " insert order" : " delete order"));
            OrderingWorld world(Chain);
            world.engine->loseConnectionAfter(after);
            EXPECT_THROW(insert ? Insert(world, {Dash, "A", "B"}) : Delete(world, {"A", "B"}),
                         DatabaseError);
            EXPECT_TRUE(world.progress.visible);
            EXPECT_EQ(world.progress.text, "正在处理表A");
            EXPECT_EQ(world.progress.count(ProgressCallKind::Hide), 0u);
            EXPECT_TRUE(world.messages.messages.empty());
        }
    }
}

TEST(OrderLists, ForeignKeysReadOnceServeEveryWalk) {
    // Once the keys are read, a connection lost for good fails nothing more: every walk runs
    // over what was read.
    OrderingWorld world(Chain);
    world.engine->loseConnectionAfter(2);
    EXPECT_EQ(Insert(world, {"C", "B", "A"}), (Lines{"A", "B", "C", Dash}));
    EXPECT_TRUE(world.messages.messages.empty());
    EXPECT_THROW(Delete(world, {"A"}), DatabaseError);  // the next command meets the loss
}

TEST(OrderLists, LatticeIsOrderedWithTwoQueries) {
    constexpr int Levels = 30;
    const Lines tables = LatticeTables(Levels);
    Lines chosen = tables;
    std::reverse(chosen.begin(), chosen.end());
    std::rotate(chosen.begin(), chosen.begin() + 17, chosen.end());

    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insert order" : "delete order");
        OrderingWorld world(KeysFixture(LatticeKeys(Levels)));
        const Lines list = insert ? Insert(world, chosen) : Delete(world, chosen);
        EXPECT_TRUE(world.messages.messages.empty());

        const auto position = [&](const std::string& name) {
            const auto at = std::find(list.begin(), list.end(), name);
            EXPECT_NE(at, list.end()) << name;
            EXPECT_EQ(std::count(list.begin(), list.end(), name), 1) << name;
            return at - list.begin();
        };
        // Inserting: parents before children; deleting: children before parents.
        for (int level = 1; level < Levels; ++level) {
            for (const char side : {'a', 'b'}) {
                const std::string child = "L" + std::to_string(level) + side;
                for (const char other : {'a', 'b'}) {
                    const std::string parent = "L" + std::to_string(level - 1) + other;
                    if (insert) {
                        EXPECT_LT(position(parent), position(child)) << child;
                    } else {
                        EXPECT_LT(position(child), position(parent)) << child;
                    }
                }
            }
        }
        EXPECT_EQ(world.engine->statementLog().size(), 2u);
    }
}

TEST(OrderLists, TablesOfEverySchemaAreOrderedAcrossTheirKeys) {
    OrderingWorld world(SchemasFixtureJson, "Shop");
    EXPECT_EQ(Insert(world, SchemasShopTables), SchemasShopInsertOrder);
    EXPECT_EQ(world.sent(UserTableSchemas), 1u);
    EXPECT_EQ(Delete(world, SchemasShopTables), SchemasShopDeleteOrder);
    EXPECT_EQ(world.sent(UserTableSchemas), 2u);
    EXPECT_TRUE(world.messages.messages.empty());
}

TEST(OrderLists, NameSharedBySchemasFailsTheCommandWithItsReason) {
    // The shared name Item chosen, or found by a walk: up from Basket, down from Parent.
    const struct {
        bool insert;
        Lines chosen;
        const char* progressText;
    } cases[] = {
        {true, {"Parent", "Item"}, "正在处理表Item"},
        {false, {"Item"}, "正在处理表Item"},
        {true, {"Basket"}, "正在处理表Basket"},
        {false, {"Parent"}, "正在处理表Parent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.back());
        OrderingWorld world(SchemasFixtureJson, "Twins");
        try {
            c.insert ? Insert(world, c.chosen) : Delete(world, c.chosen);
            ADD_FAILURE() << "no failure";
        } catch (const AmbiguousTableName& e) {
            EXPECT_EQ(std::string(e.what()), TwinsItemReason);
            EXPECT_EQ(e.schemas(), (Lines{"dbo", "Sales"}));
        }
        EXPECT_EQ(world.progress.text, c.progressText);
        EXPECT_TRUE(world.progress.visible);
        EXPECT_TRUE(world.messages.messages.empty());
        EXPECT_EQ(world.sent(UserTableSchemas), 1u);
    }
}

// With qualified list names a shared name is no obstacle: the walks look each table up by its
// object id, learn the schema of each table they find, and name the tables of a shared name
// "[schema].[name]"; the other tables keep their bare names.
TEST(OrderLists, QualifiedNamesTellTheTablesOfASharedNameApart) {
    const struct {
        bool insert;
        Lines chosen;
        Lines list;
    } cases[] = {
        {true, {"Basket"}, {"Parent", "[dbo].[Item]", "Basket", Dash}},
        {true, {"[Sales].[Item]", "Parent"}, {"[Sales].[Item]", Dash, "Parent", Dash}},
        {true, {"[dbo].[Item]"}, {"Parent", "[dbo].[Item]", Dash}},
        {false, {"Parent"}, {"Basket", "[dbo].[Item]", "Parent", Dash}},
        {false, {"[Sales].[Item]"}, {"[Sales].[Item]", Dash}},
        {false, {"[dbo].[Item]", "Basket"}, {"Basket", "[dbo].[Item]", Dash}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chosen));
        OrderingWorld world(SchemasFixtureJson, "Twins");
        EXPECT_EQ(c.insert ? QualifiedInsert(world, c.chosen) : QualifiedDelete(world, c.chosen),
                  c.list);
        EXPECT_TRUE(world.messages.messages.empty());
        // The walks run over the keys read at once, as the window's do.
        EXPECT_EQ(world.engine->statementLog(),
                  (Lines{std::string(UserTableSchemas), std::string(ForeignKeys)}));
    }
    // A bare name that several schemas share still names no one table.
    OrderingWorld world(SchemasFixtureJson, "Twins");
    EXPECT_THROW(QualifiedInsert(world, {"Item"}), AmbiguousTableName);
}

// A list the command line made, read back by the window: its "[schema].[name]" entries name
// their tables, the window's bare names stay as they were.
TEST(OrderLists, TheWindowReadsTheQualifiedEntriesOfTheCommandLinesLists) {
    OrderingWorld world(SchemasFixtureJson, "Twins");
    EXPECT_EQ(Insert(world, {"[dbo].[Item]", "[Sales].[Item]"}),
              (Lines{"Parent", "[dbo].[Item]", Dash, "[Sales].[Item]", Dash}));
    // A bare walk that meets the shared name still refuses it, as the window always did.
    EXPECT_THROW(Delete(world, {"Parent"}), AmbiguousTableName);
}

// Where no name is shared, the command line's lists are the window's, from the window's own
// queries.
TEST(OrderLists, QualifiedNamesWithoutASharedNameAreTheWindowsLists) {
    OrderingWorld window(SchemasFixtureJson, "Shop");
    OrderingWorld line(SchemasFixtureJson, "Shop");
    EXPECT_EQ(QualifiedInsert(line, SchemasShopTables), Insert(window, SchemasShopTables));
    EXPECT_EQ(QualifiedDelete(line, SchemasShopTables), Delete(window, SchemasShopTables));
    EXPECT_EQ(line.engine->statementLog(), window.engine->statementLog());
    EXPECT_EQ(line.engine->parameterLog(), window.engine->parameterLog());
}

}  // namespace
}  // namespace ds
