// The statements the tool sends, answered by the test double through the real data module.
#include <gtest/gtest.h>

#include "DataModule.h"
#include "ForeignKeyCatalog.h"
#include "SampleFixture.h"
#include "SqlTypes.h"
#include "TableNameResolver.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Sends the tool's statements to the double and checks rows, column names, kinds and errors
// against the sample fixture. Most tests go through the data module: the helpers here put a
// statement together line by line, bind the table names and return the rows as text. Others call
// the engine's server directly, where they need column descriptions or statements run without the
// data module. The two DoubleSessions tests at the end load small fixtures of their own, for
// transaction state and for row counts.
class DoubleStatements : public ::testing::Test {
protected:
    DoubleStatements() : engine_(LoadFixture(SampleFixtureJson)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "secret", "Shop"));
    }

    // The blank in "colstat &1" and the break between the two lines belong to the text the double
    // knows; a tidier spelling is refused as a syntax error.
    Rows identityColumns(const std::string& table) {
        return RunQuery(
            dm_.columnQuery,
            {"select name from syscolumns", "where id=object_id(:TableName) and colstat &1=1"},
            {table});
    }
    // The adjacent literals join into a single SQL line; a comma between them would make two lines
    // and so a different text. The condition iscomputed=0 drops computed columns, and xtype<>189
    // drops rowversion columns.
    Rows insertableColumns(const std::string& table) {
        return RunQuery(dm_.columnQuery,
                        {"select [name] from syscolumns where id=object_id(:TableName) and "
                         "iscomputed=0 and xtype<>189"},
                        {table});
    }
    // With `up` the walk finds the tables that `table` references, without it the tables that
    // reference `table`. The first parameter looks up the id, the second names the table left out
    // of the result. Each row holds the found table's name, the key's rkey, a column of the found
    // table, the key's fkey, and a column of the looked-up table.
    Rows walk(bool up, const std::string& table, const std::string& other) {
        auto query = dm_.createQuery();
        return RunQuery(
            *query,
            {" declare @id bigint", " select @id=id from sysobjects where name=:TableName",
             up ? " select a.name  BeReferenceTableName," : " select a.name  ReferenceTableName,",
             "        b.rkey  BeReferencePos,", "        c.name  BeReferenceColumn,",
             "        b.fkey  ReferencePos,", "        d.name  ReferenceColumn",
             " from sysforeignkeys b,sysobjects a,syscolumns c,",
             " (select name,colid from syscolumns where id=@id) d",
             up ? " where a.id=b.rkeyid and b.fkeyid=@id" : " where a.id=b.fkeyid and b.rkeyid=@id",
             up ? " and c.id=a.id and c.colid=b.rkey" : " and c.id=a.id and c.colid=b.fkey",
             up ? " and d.colid=b.fkey" : " and d.colid=b.rkey", " and a.name<>:TableName"},
            {table, other});
    }
    // The referenced-check query; `column` is the name its first line gives the result.
    Rows referencedCheck(const std::string& column, const std::string& table) {
        // Two spellings of the column name are used, starting with B and with b. The name is part
        // of the text, so other letter cases, such as BEREF, are refused.
        auto query = dm_.createQuery();
        const std::string first = " select distinct a. name " + column;
        auto rows = RunQuery(
            *query,
            {first, " from sysforeignkeys b ,sysobjects a,syscolumns c ", " where a.id=b.rkeyid ",
             " and c.id=a.id and c.colid=b.rkey", " and a.name=:TableName"},
            {table});
        return rows;
    }

    // Must stay declared before dm_, which is built from *engine_ in the constructor.
    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
};

// An empty result has several causes here: OrderLines and archive.Orders exist but have no
// identity column, vOrders is a view, and "Nope" and the empty name find nothing. None of them is
// an error.
TEST_F(DoubleStatements, IdentityTestListsTheIdentityColumn) {
    EXPECT_EQ(identityColumns("Orders"), (Rows{{"Id"}}));
    EXPECT_EQ(identityColumns("oRDERS"), (Rows{{"Id"}}));
    EXPECT_EQ(identityColumns("OrderLines"), Rows{});
    EXPECT_EQ(identityColumns("archive.Orders"), Rows{});
    EXPECT_EQ(identityColumns("Nope"), Rows{});
    EXPECT_EQ(identityColumns("vOrders"), Rows{});
    EXPECT_EQ(identityColumns(""), Rows{});
}

// Orders has five columns; Total is computed and Version is a rowversion, so three remain.
// OrderLines has neither kind and keeps its four.
TEST_F(DoubleStatements, ColumnListLeavesOutComputedAndRowversionColumns) {
    EXPECT_EQ(insertableColumns("Orders"), (Rows{{"Id"}, {"CustomerId"}, {"Note"}}));
    EXPECT_EQ(insertableColumns("OrderLines"),
              (Rows{{"OrderId"}, {"LineNo"}, {"PartA"}, {"PartB"}}));
    EXPECT_EQ(insertableColumns("Nope"), Rows{});
}

// object_id reads its argument as a multi-part name; the column list shows which table it found.
TEST_F(DoubleStatements, ObjectIdReadsMultiPartNames) {
    // The three tables have different column lists, so the list that comes back tells which table
    // a name was resolved to: Note occurs just in dbo.Orders, and "x]y" in the table with the
    // awkward name.
    const Rows dboOrders = {{"Id"}, {"CustomerId"}, {"Note"}};
    const Rows archiveOrders = {{"Id"}, {"CustomerId"}};
    const Rows awkward = {{"x]y"}};
    // Up to three parts are read, as database, schema and table. An empty schema, as in
    // "Shop..Orders", means dbo, and a doubled bracket inside brackets stands for one. Four parts,
    // an unclosed bracket, text after a closing bracket or a trailing dot find nothing, just like
    // an unknown database or schema; no error is raised.
    const struct {
        const char* name;
        Rows expected;
    } cases[] = {
        {"Orders", dboOrders},
        {"ORDERS", dboOrders},
        {"Orders  ", dboOrders},  // trailing blanks do not count
        {"dbo.Orders", dboOrders},
        {"[dbo].[Orders]", dboOrders},
        {"\"dbo\".\"Orders\"", dboOrders},
        {"Shop.dbo.Orders", dboOrders},
        {"Shop..Orders", dboOrders},
        {"shop.DBO.orders", dboOrders},
        {"archive.Orders", archiveOrders},
        {"[archive].Orders", archiveOrders},
        {"[a]]b, [c]].d 订单]", awkward},
        {"a]b, [c].d 订单", {}},  // unquoted, the dot splits the name
        {"Empty.dbo.Orders", {}},
        {"Nowhere.dbo.Orders", {}},
        {"srv.Shop.dbo.Orders", {}},
        {"[Orders", {}},
        {"[Ord]ers", {}},
        {"Orders.", {}},
        {"sales.Orders", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(insertableColumns(c.name), c.expected) << c.name;
    }
}

TEST_F(DoubleStatements, NullArgumentFindsNoTable) {
    auto& q = dm_.columnQuery;
    q.setSql({"select name from syscolumns", "where id=object_id(:TableName) and colstat &1=1"});
    q.open();  // the parameter was never set: NULL
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recordCount(), 0u);
}

// The sort ignores letter case: "bonus" stands before "Customers", whereas a byte-wise sort would
// put it last. Orders appears twice, once for each schema. The tables sysdiagrams, Shipped,
// Published and SchemaPublished exist in the fixture but fail the conditions.
TEST_F(DoubleStatements, TableListHoldsUserTablesOfEverySchemaSortedByName) {
    auto& q = dm_.tableQuery;
    // Both literals form one SQL line. The two blanks after WHERE are needed, as the text with a
    // single blank is refused.
    q.setSql(
        {"SELECT * FROM sys.objects WHERE  type in (N'U') and [name]<>'sysdiagrams' and "
         "is_ms_shipped=0 and is_published=0 and is_schema_published=0 order by [name]"});
    q.open();
    std::vector<std::string> names;
    for (; !q.eof(); q.next()) {
        names.push_back(q.fieldByName("NAME").asString());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"a]b, [c].d 订单", "bonus", "Customers", "OrderLines",
                                        "Orders", "Orders", "Parts", "Staff"}));
    // The loop above has run to the end, so the query is rewound before single rows are inspected.
    q.first();
    q.next();
    q.next();  // Customers
    // In sys.objects the type column is char(2), hence the padding blank.
    EXPECT_EQ(q.fieldByName("type").asString(), "U ");
    EXPECT_EQ(q.fieldByName("type_desc").asString(), "USER_TABLE");
    EXPECT_TRUE(q.fieldByName("principal_id").isNull());
    EXPECT_EQ(q.fieldByName("schema_id").asString(), "1");
    EXPECT_EQ(q.fieldByName("parent_object_id").asString(), "0");
    EXPECT_FALSE(q.fieldByName("is_ms_shipped").asBoolean());
    EXPECT_EQ(q.fieldByName("create_date").kind(), FieldKind::ftDateTime);
    EXPECT_EQ(q.fieldByName("is_published").kind(), FieldKind::ftBoolean);
    EXPECT_EQ(q.fieldCount(), 12u);
    q.next();
    q.next();
    q.next();  // the second Orders, of schema archive
    EXPECT_EQ(q.fieldByName("schema_id").asString(), "5");
}

// Rows come in object-id order, not by name as in the table list: dbo.Orders is first and
// archive.Orders sixth. The schema beside each name is what tells the two apart.
TEST_F(DoubleStatements, ResolvingQueryGivesSchemaAndNameOfTheListedTables) {
    auto query = dm_.createQuery();
    query->setSql({std::string(UserTableSchemasQuery)});
    query->open();
    EXPECT_EQ(query->field(0).name(), "SchemaName");
    EXPECT_EQ(query->field(1).name(), "TableName");
    EXPECT_EQ(query->field(0).kind(), FieldKind::ftWideString);
    EXPECT_EQ(ReadRows(*query), (Rows{{"dbo", "Orders"},
                                      {"dbo", "Customers"},
                                      {"dbo", "OrderLines"},
                                      {"dbo", "Parts"},
                                      {"dbo", "Staff"},
                                      {"archive", "Orders"},
                                      {"dbo", "a]b, [c].d 订单"},
                                      {"dbo", "bonus"}}));
}

TEST_F(DoubleStatements, TableColumnsQueryGivesEveryColumnOfEveryTableWithItsFlags) {
    auto query = dm_.createQuery();
    query->setSql({std::string(UserTableColumnsQuery)});
    query->open();
    const char* names[] = {"ObjectId",    "SchemaName", "TableName",  "Listed",
                           "RowEstimate", "ColumnName", "IsIdentity", "Insertable"};
    // Ends the test on a different count, so that the field indexes below stay in range.
    ASSERT_EQ(query->fieldCount(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(query->field(i).name(), names[i]);
    }
    EXPECT_EQ(query->field(1).kind(), FieldKind::ftWideString);
    EXPECT_EQ(query->field(4).kind(), FieldKind::ftLargeint);
    const Rows rows = ReadRows(*query);
    // Orders first: its identity column, its computed and rowversion columns not insertable.
    EXPECT_EQ(Rows(rows.begin(), rows.begin() + 5),
              (Rows{{"100001", "dbo", "Orders", "1", "2", "Id", "1", "1"},
                    {"100001", "dbo", "Orders", "1", "2", "CustomerId", "0", "1"},
                    {"100001", "dbo", "Orders", "1", "2", "Note", "0", "1"},
                    {"100001", "dbo", "Orders", "1", "2", "Total", "0", "0"},
                    {"100001", "dbo", "Orders", "1", "2", "Version", "0", "0"}}));
    // Every column of every table, in object-id order; the tables the table list leaves out
    // are there, not listed; the view has no columns here.
    std::vector<std::string> tables;
    // Folds neighbouring rows of one table into a single entry such as "dbo.Orders 1", made of
    // schema, name and the Listed flag. A table whose columns did not come together would appear
    // twice and fail the comparison.
    for (const auto& row : rows) {
        if (tables.empty() || tables.back() != row[1] + "." + row[2] + " " + row[3]) {
            tables.push_back(row[1] + "." + row[2] + " " + row[3]);
        }
    }
    EXPECT_EQ(tables, (std::vector<std::string>{"dbo.Orders 1", "dbo.Customers 1",
                                                "dbo.OrderLines 1", "dbo.Parts 1", "dbo.Staff 1",
                                                "archive.Orders 1", "dbo.a]b, [c].d 订单 1",
                                                "dbo.bonus 1", "dbo.sysdiagrams 0", "dbo.Shipped 0",
                                                "dbo.Published 0", "dbo.SchemaPublished 0"}));
    // The folded list cannot show a missing or extra column; the total number of rows does.
    EXPECT_EQ(rows.size(), 24u);
}

// Each id stands next to its table's name and is followed by the id a lookup of that name gives.
// In the second row OrderLines references 100001, Orders, but the lookup gives 100006. The key
// from OrderLines to Parts has two columns and so takes two rows.
TEST_F(DoubleStatements, ForeignKeysQueryGivesEveryColumnPairWithTheNameLookups) {
    auto query = dm_.createQuery();
    query->setSql({std::string(ForeignKeysQuery)});
    query->open();
    EXPECT_EQ(query->field(1).name(), "ReferencingName");
    EXPECT_EQ(query->field(6).name(), "SameName");
    EXPECT_EQ(query->field(7).name(), "ReferencingSchema");
    // Keys in the order of their ids, pairs in key order; a lookup of "Orders" gives the higher
    // id of the two tables so named (archive.Orders); Staff's key on itself has the same name;
    // each table's schema last.
    EXPECT_EQ(
        ReadRows(*query),
        (Rows{{"100001", "Orders", "100006", "100002", "Customers", "100002", "0", "dbo", "dbo"},
              {"100003", "OrderLines", "100003", "100001", "Orders", "100006", "0", "dbo", "dbo"},
              {"100003", "OrderLines", "100003", "100004", "Parts", "100004", "0", "dbo", "dbo"},
              {"100003", "OrderLines", "100003", "100004", "Parts", "100004", "0", "dbo", "dbo"},
              {"100005", "Staff", "100005", "100005", "Staff", "100005", "1", "dbo", "dbo"},
              {"100005", "Staff", "100005", "100002", "Customers", "100002", "0", "dbo", "dbo"},
              {"100006", "Orders", "100006", "100002", "Customers", "100002", "0", "archive",
               "dbo"}}));
}

// The four system databases are followed by the fixture's own two. Shop comes before Empty, so the
// list is not sorted by name.
TEST_F(DoubleStatements, DatabaseListStartsWithTheSystemDatabases) {
    EXPECT_EQ(RunQuery(dm_.tableQuery, {"select [name] from master.dbo.sysdatabases"}),
              (Rows{{"master"}, {"tempdb"}, {"model"}, {"msdb"}, {"Shop"}, {"Empty"}}));
}

TEST_F(DoubleStatements, AllRowsGivesEveryColumnWithItsKindAndValues) {
    auto& q = dm_.rowQuery;
    q.setSql({"select * from [orders]"});
    q.open();
    ASSERT_EQ(q.fieldCount(), 5u);
    const std::pair<const char*, FieldKind> fields[] = {
        {"Id", FieldKind::ftAutoInc},      {"CustomerId", FieldKind::ftInteger},
        {"Note", FieldKind::ftWideString}, {"Total", FieldKind::ftBCD},
        {"Version", FieldKind::ftBytes},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(q.field(i).name(), fields[i].first);
        EXPECT_EQ(q.field(i).kind(), fields[i].second) << fields[i].first;
    }
    EXPECT_EQ(q.recordCount(), 2u);
    const Rows rows = ReadRows(q);
    // The lengths are needed because the Version bytes begin with zeros: without the 8,
    // std::string would stop at the first zero byte and be empty.
    EXPECT_EQ(rows, (Rows{{"1", "7", "It's", "12.5000", std::string("\0\0\0\0\0\0\x07\xD1", 8)},
                          {"2", "7", "", "", std::string("\0\0\0\0\0\0\x07\xD2", 8)}}));
    // A NULL reads as empty text in the rows above, so the second row is visited again to show
    // that Note and Total really are NULL.
    q.first();
    q.next();
    EXPECT_TRUE(q.fieldByName("Note").isNull());
    EXPECT_TRUE(q.fieldByName("Total").isNull());
}

// QuoteName doubles the closing brackets inside a name and puts brackets around it, so the dot in
// the awkward name does not split it into schema and table. The table holds a single row, "v".
TEST_F(DoubleStatements, AllRowsReadsOneAndTwoPartBracketQuotedNames) {
    EXPECT_EQ(RunQuery(dm_.rowQuery, {"select * from " + QuoteName("a]b, [c].d 订单")}),
              (Rows{{"v"}}));
    EXPECT_EQ(RunQuery(dm_.rowQuery, {"select * from [Parts]"}), Rows{});
    // A one-part name is a dbo table; two parts name the schema (letter case ignored).
    EXPECT_EQ(RunQuery(dm_.rowQuery, {"select * from [ARCHIVE].[orders]"}), (Rows{{"100", "7"}}));
    EXPECT_EQ(RunQuery(dm_.rowQuery, {"select * from [dbo].[Orders]"}).size(), 2u);
    EXPECT_EQ(RunQuery(dm_.rowQuery, {"select * from [dbo]." + QuoteName("a]b, [c].d 订单")}),
              (Rows{{"v"}}));

    // "archive.Orders" fails although that table exists: it goes through QuoteName and becomes one
    // name with a dot in it, looked up in dbo. The last case has 129 characters, one more than an
    // identifier may have, and the message quotes the first 128.
    const struct {
        std::string name;
        std::string message;
        std::string sqlState;
        int native;
    } failures[] = {
        {"Nope", "Invalid object name 'Nope'.", "42S02", 208},
        {"archive.Orders", "Invalid object name 'archive.Orders'.", "42S02", 208},
        {"[archive].[Parts]", "Invalid object name 'archive.Parts'.", "42S02", 208},
        {"[Nope].[Orders]", "Invalid object name 'Nope.Orders'.", "42S02", 208},
        {"[archive].[]", "An object or column name is missing or empty.", "42000", 1038},
        {"[].[Orders]", "An object or column name is missing or empty.", "42000", 1038},
        {"[archive].[Orders", "Unclosed quotation mark after the character string 'Orders", "42000",
         105},
        {"vOrders", "Invalid object name 'vOrders'.", "42S02", 208},
        {"", "An object or column name is missing or empty.", "42000", 1038},
        {std::string(129, 'x'), "The identifier that starts with '" + std::string(128, 'x') + "'",
         "42000", 103},
    };
    for (const auto& f : failures) {
        // Names written with their brackets already are sent as they are.
        const bool written = f.name.starts_with("[");
        dm_.rowQuery.setSql({"select * from " + (written ? f.name : QuoteName(f.name))});
        try {
            dm_.rowQuery.open();
            ADD_FAILURE() << "opened " << f.name;
        } catch (const DatabaseError& e) {
            // Compares the beginning of the message only, since some cases, such as the unclosed
            // bracket, list just the first part of it.
            EXPECT_EQ(std::string(e.what()).substr(0, f.message.size()), f.message);
            EXPECT_EQ(e.sqlState(), f.sqlState);
            EXPECT_EQ(e.nativeError(), f.native);
        }
        // A failed open must leave the query closed; the next round gives the same query a new
        // text.
        EXPECT_FALSE(dm_.rowQuery.active());
    }
}

// The key on Parts has two columns and gives two rows, PartB before PartA, and the comparison
// fixes that order. Names without keys of their own, or without a table, give an empty result and
// no error.
TEST_F(DoubleStatements, UpWalkGivesOneRowPerColumnPair) {
    EXPECT_EQ(walk(true, "OrderLines", "OrderLines"), (Rows{{"Orders", "1", "Id", "1", "OrderId"},
                                                            {"Parts", "2", "B", "4", "PartB"},
                                                            {"Parts", "1", "A", "3", "PartA"}}));
    // The self-reference is dropped by the last line.
    EXPECT_EQ(walk(true, "staff", "staff"), (Rows{{"Customers", "1", "Id", "3", "CustomerId"}}));
    // Each parameter does its own work: the second names the table left out.
    EXPECT_EQ(walk(true, "Staff", "Customers"), (Rows{{"Staff", "1", "Id", "2", "BossId"}}));
    EXPECT_EQ(walk(true, "Customers", "Customers"), Rows{});
    EXPECT_EQ(walk(true, "Nope", "Nope"), Rows{});
    EXPECT_EQ(walk(true, "FK_Orders_Customers", "FK_Orders_Customers"), Rows{});
    EXPECT_EQ(walk(true, "vOrders", "vOrders"), Rows{});
}

// Both tables named Orders have a key on Customers, yet there is one row: the lookup assigns every
// match to the same variable, so a single id is left for the joins.
TEST_F(DoubleStatements, WalkLooksTheNameUpAmongAllObjectsAndKeepsTheLast) {
    // dbo.Orders and archive.Orders share the name; archive.Orders has the higher id.
    EXPECT_EQ(walk(true, "Orders", "Orders"), (Rows{{"Customers", "1", "Id", "2", "CustomerId"}}));
}

// In the first row, 1 and 2 are the key's rkey and fkey, CustomerId is the column of Orders and Id
// that of Customers. The two Orders rows are dbo.Orders and archive.Orders, which this walk cannot
// tell apart as it gives no schema. Staff is referenced by its own key alone, and that row is left
// out by name.
TEST_F(DoubleStatements, DownWalkGivesTheReferencingTables) {
    EXPECT_EQ(walk(false, "customers", "customers"),
              (Rows{{"Orders", "1", "CustomerId", "2", "Id"},
                    {"Staff", "1", "CustomerId", "3", "Id"},
                    {"Orders", "1", "CustomerId", "2", "Id"}}));
    EXPECT_EQ(walk(false, "Parts", "Parts"), (Rows{{"OrderLines", "2", "PartB", "4", "B"},
                                                   {"OrderLines", "1", "PartA", "3", "A"}}));
    EXPECT_EQ(walk(false, "Staff", "Staff"), Rows{});
    EXPECT_EQ(walk(false, "OrderLines", "OrderLines"), Rows{});
}

TEST_F(DoubleStatements, WalkResultColumnsAreNamedAndTyped) {
    const auto& server = engine_->server();
    // Asks the server directly, because the column descriptions checked here are the raw SQL types
    // and sizes, not the field kinds of the data module.
    const QueryResult r = server.execute("Shop", statements::ReferencingTablesWalk,
                                         {std::string("Customers"), std::string("Customers")});
    const std::pair<const char*, int> columns[] = {
        {"ReferenceTableName", sqltype::WVarChar}, {"BeReferencePos", sqltype::SmallInt},
        {"BeReferenceColumn", sqltype::WVarChar},  {"ReferencePos", sqltype::SmallInt},
        {"ReferenceColumn", sqltype::WVarChar},
    };
    ASSERT_EQ(r.columns.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.columns[i].name, columns[i].first);
        EXPECT_EQ(r.columns[i].sqlType, columns[i].second);
    }
    // SQL Server identifiers hold up to 128 characters.
    EXPECT_EQ(r.columns[0].columnSize, 128);
}

TEST_F(DoubleStatements, ReferencedCheckFindsTablesThatAKeyReferences) {
    // The name comes back as stored, not as asked for: "CUSTOMERS" gives "Customers". Several keys
    // reference Customers, but distinct leaves one row. OrderLines only references others and
    // gives none.
    const struct {
        const char* table;
        Rows expected;
    } cases[] = {
        {"Customers", {{"Customers"}}},
        {"CUSTOMERS", {{"Customers"}}},
        {"Staff", {{"Staff"}}},  // its own key counts
        {"Parts", {{"Parts"}}},
        {"Orders", {{"Orders"}}},
        {"OrderLines", {}},
        {"bonus", {}},
        {"Nope", {}},
    };
    for (const char* column : {"BeReferenceTableName", "beReferenceTableName"}) {
        for (const auto& c : cases) {
            EXPECT_EQ(referencedCheck(column, c.table), c.expected) << column << " " << c.table;
        }
    }
    // RunQuery returns values without column names, so the query is opened by hand to see that the
    // result column keeps the spelling of the statement, with its small b.
    auto query = dm_.createQuery();
    query->setSql({" select distinct a. name beReferenceTableName",
                   " from sysforeignkeys b ,sysobjects a,syscolumns c ", " where a.id=b.rkeyid ",
                   " and c.id=a.id and c.colid=b.rkey", " and a.name=:TableName"});
    query->setParameter(0, "Customers");
    query->open();
    EXPECT_EQ(query->field(0).name(), "beReferenceTableName");
}

TEST_F(DoubleStatements, StatementsRunInTheSessionsDatabase) {
    // The database is chosen by the connection string, so the Shop connection is ended before the
    // string for Empty is set.
    dm_.connection.disconnect();
    dm_.connection.setConnectionString(LoginConnectionString("sa", "secret", "Empty"));
    EXPECT_EQ(identityColumns("Orders"), Rows{});
    EXPECT_EQ(identityColumns("Shop.dbo.Orders"), Rows{});  // another database's table
    // Reading a missing table is an error, whereas the catalogue lookups above just find no rows.
    // The database list names master itself and is the same from each database.
    EXPECT_THROW(RunQuery(dm_.rowQuery, {"select * from [Orders]"}), DatabaseError);
    EXPECT_EQ(RunQuery(dm_.tableQuery, {"select [name] from master.dbo.sysdatabases"}).size(), 6u);
}

// The command line's walks where names are shared: the table by its schema-qualified name (one
// part is dbo), each row with the other table's schema first, only the table itself left out.
TEST_F(DoubleStatements, WalksByIdNameTheSchemaOfEveryTableTheyFind) {
    const ServerDouble& server = engine_->server();
    // Takes one parameter, since the walks by id use the same table for the lookup and for the row
    // left out. Integers are turned into text so that whole rows can be compared with string
    // literals.
    const auto rows = [&](std::string_view text, const std::string& table) {
        Rows out;
        QueryResult r = server.execute("Shop", text, {table});
        std::vector<SqlValue> row;
        while (r.rows->next(row)) {
            std::vector<std::string> values;
            for (const SqlValue& value : row) {
                values.push_back(value.type == ValueType::Integer ? std::to_string(value.integer)
                                                                  : value.text);
            }
            out.push_back(values);
        }
        return out;
    };
    using statements::ReferencedTablesWalkById;
    using statements::ReferencingTablesWalkById;
    EXPECT_EQ(rows(ReferencedTablesWalkById, "[archive].[Orders]"),
              (Rows{{"dbo", "Customers", "1", "Id", "2", "CustomerId"}}));
    EXPECT_EQ(rows(ReferencedTablesWalkById, "[dbo].[Staff]"),
              (Rows{{"dbo", "Customers", "1", "Id", "3", "CustomerId"}}));
    // A one-part name must find the same table as its dbo-qualified form. The outer comparison
    // holds whatever the fixture contains; the check above pins the actual rows.
    EXPECT_EQ(rows(ReferencedTablesWalkById, "Staff"),
              rows(ReferencedTablesWalkById, "[dbo].[Staff]"));
    // The same three keys as in the walk by name, but the schema now separates dbo.Orders from
    // archive.Orders.
    EXPECT_EQ(rows(ReferencingTablesWalkById, "[dbo].[Customers]"),
              (Rows{{"dbo", "Orders", "1", "CustomerId", "2", "Id"},
                    {"dbo", "Staff", "1", "CustomerId", "3", "Id"},
                    {"archive", "Orders", "1", "CustomerId", "2", "Id"}}));
    EXPECT_EQ(rows(ReferencingTablesWalkById, "[archive].[Orders]"), Rows{});
    EXPECT_EQ(rows(ReferencingTablesWalkById, "[nowhere].[Orders]"), Rows{});
    // OrderLines references dbo.Orders, while no key references archive.Orders. The check by name
    // sees just "Orders" and cannot make this distinction.
    EXPECT_EQ(rows(statements::InsertReferencedCheckById, "[dbo].[Orders]"), (Rows{{"Orders"}}));
    EXPECT_EQ(rows(statements::DeleteReferencedCheckById, "[archive].[Orders]"), Rows{});
    const QueryResult described =
        server.execute("Shop", ReferencedTablesWalkById, {std::string("[dbo].[Staff]")});
    ASSERT_EQ(described.columns.size(), 6u);
    EXPECT_EQ(described.columns[0].name, "BeReferenceSchemaName");
    EXPECT_EQ(described.columns[1].name, "BeReferenceTableName");
}

// A session's transaction at SNAPSHOT isolation: SET and BEGIN give no result; the first read of
// a database that does not allow snapshot isolation fails with 3952, one that allows it reads
// as before; COMMIT without a transaction fails with 3902. Only that session is affected.
TEST(DoubleSessions, SnapshotTransactionsAndTheDatabasesSetting) {
    // The two databases differ only in allowSnapshotIsolation. "Off" leaves the setting out, so
    // the test also covers its default, which is not allowed.
    const auto server = ServerDouble::fromJsonText(R"({"logins": [{"name": "sa"}], "databases": [
        {"name": "Off", "tables": [{"name": "T", "columns": [{"name": "Id", "type": "int"}],
                                     "rows": [[1]]}]},
        {"name": "On", "allowSnapshotIsolation": true,
         "tables": [{"name": "T", "columns": [{"name": "Id", "type": "int"}], "rows": [[1]]}]}]})");
    const std::string read = "select * from [T]\r\n";
    for (const char* database : {"Off", "On"}) {
        SCOPED_TRACE(database);
        // A new state for each database, so the isolation level and transaction count of one round
        // do not reach the next. The calls that pass it read and change it; those without it stand
        // for another session.
        SessionState session;
        for (std::string_view text :
             {statements::SnapshotIsolation, statements::BeginTransaction}) {
            EXPECT_TRUE(server->execute(session, database, text, {}).columns.empty());
        }
        EXPECT_TRUE(session.snapshotIsolation);
        EXPECT_EQ(session.transactions, 1);
        if (std::string(database) == "Off") {
            // Setting the level and beginning the transaction have both succeeded in this
            // database; the refusal comes with the first read.
            try {
                server->execute(session, database, read, {});
                ADD_FAILURE() << "read at snapshot isolation";
            } catch (const DatabaseError& e) {
                EXPECT_EQ(e.nativeError(), 3952);
                EXPECT_EQ(std::string(e.what()),
                          "Snapshot isolation transaction failed accessing database 'Off' because "
                          "snapshot isolation is not allowed in this database. Use ALTER DATABASE "
                          "to allow snapshot isolation.");
            }
            // Another session is not in the transaction.
            EXPECT_EQ(server->execute(database, read, {}).columns.size(), 1u);
        } else {
            EXPECT_EQ(server->execute(session, database, read, {}).columns.size(), 1u);
        }
        // Works for "Off" as well: the failed read has not ended the transaction, so the count is
        // still 1 here and drops to 0.
        server->execute(session, database, statements::CommitTransaction, {});
        EXPECT_EQ(session.transactions, 0);
        // Without a transaction the snapshot isolation level reads as always.
        EXPECT_EQ(server->execute(session, database, read, {}).columns.size(), 1u);
        // The commit above closed the one open transaction, so a second has nothing to end.
        try {
            server->execute(session, database, statements::CommitTransaction, {});
            ADD_FAILURE() << "a commit without a transaction";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.nativeError(), 3902);
        }
    }
}

// sys.partitions' counts, in the table columns' row estimate and the table details alike: the
// rows of every user table, or the count the fixture gives for it.
TEST(DoubleSessions, PartitionCountsAreTheRowsOrTheFixturesCount) {
    const auto server = ServerDouble::fromJsonText(R"({"logins": [{"name": "sa"}], "databases": [
        {"name": "Db", "tables": [
          {"name": "Two", "columns": [{"name": "Id", "type": "int"}], "rows": [[1], [2]]},
          {"name": "Stale", "schema": "Sales", "partitionRows": 1000,
           "columns": [{"name": "Id", "type": "int"}], "rows": [[1]]},
          {"name": "Hidden", "isMsShipped": true, "columns": [{"name": "Id", "type": "int"}]}]}]})");
    // Collects schema and count. Schema is the second column of both statements, but the count
    // stands at a different index in each. One statement gives a row per column and the other a
    // row per table; the results match because each table in this fixture has exactly one column.
    const auto counts = [&](std::string_view statement, std::size_t rowsColumn) {
        QueryResult r = server->execute("Db", statement, {});
        Rows found;
        std::vector<SqlValue> row;
        while (r.rows->next(row)) {
            found.push_back({row[1].text, std::to_string(row[rowsColumn].integer)});
        }
        return found;
    };
    // Two has two stored rows. Stale has one, but its partitionRows of 1000 takes precedence.
    // Hidden has no rows and still appears with 0, although it is marked as shipped by Microsoft.
    const Rows expected = {{"dbo", "2"}, {"Sales", "1000"}, {"dbo", "0"}};
    EXPECT_EQ(counts(statements::UserTableColumns, 4), expected);
    EXPECT_EQ(counts(statements::TableDetails, 2), expected);
}

}  // namespace
}  // namespace ds
