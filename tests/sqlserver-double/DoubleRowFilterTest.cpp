// The filtered all-rows query "select * from [t] where CONDITION": the rows the double selects
// for the conditions it evaluates, and SQL Server's errors for the rest.
#include <gtest/gtest.h>

#include "DataModule.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs conditions against a small table and compares the Ids that come back, or the error. The
// Orders rows are chosen for their edges: a name with a trailing blank, times on both sides of a
// month's end, a row that is NULL except for its Id, and a column name containing a bracket. The
// fixture class sends each condition through the data module's row query, with ids for answers and
// errorOf for refusals. The last test filters rows made by a generator instead of stored ones.
constexpr const char* FilterFixture = R"json({
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{"name": "Db", "tables": [
    {"name": "Orders",
     "columns": [{"name": "Id", "type": "int"}, {"name": "Customer", "type": "varchar(10)"},
                 {"name": "Total", "type": "decimal(9,2)"}, {"name": "Placed", "type": "datetime"},
                 {"name": "Day", "type": "date"}, {"name": "Memo", "type": "xml"},
                 {"name": "Ratio", "type": "float"}, {"name": "Odd]Name", "type": "bit"}],
     "rows": [[1, "ann", "10.50", "2024-03-01T00:00:00", "2024-03-01", null, 0.5, 1],
              [2, "Bob ", "-2.00", "2024-03-31T23:59:59", "2024-03-31", "<a/>", 1, 0],
              [3, null, null, null, null, null, null, null],
              [4, "ann", "100", "2024-04-01T00:00:00", "2024-04-01", null, 2, 1]]},
    {"name": "Names", "columns": [{"name": "Name", "type": "nvarchar(10)"}],
     "rows": [["Ärger"], ["abc"]]}
  ]}]
})json";

// engine_ must stay declared before dm_, because members are initialised in that order and dm_ is
// built from *engine_.
class DoubleRowFilter : public ::testing::Test {
protected:
    DoubleRowFilter() : engine_(LoadFixture(FilterFixture)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    }

    // The Id of each selected row of Orders.
    std::vector<std::string> ids(const std::string& condition) {
        std::vector<std::string> result;
        for (const auto& row :
             RunQuery(dm_.rowQuery, {"select * from [Orders] where " + condition})) {
            result.push_back(row[0]);
        }
        return result;
    }

    // If the query is answered after all, the failure is recorded and an error with number 0
    // returned, which matches no expected number, so the caller's loop can go on.
    DatabaseError errorOf(const std::string& table, const std::string& condition) {
        try {
            RunQuery(dm_.rowQuery, {"select * from [" + table + "] where " + condition});
        } catch (const DatabaseError& e) {
            return e;
        }
        ADD_FAILURE() << "answered: " << condition;
        return DatabaseError("", "", 0);
    }

    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
};

// A row is selected only when its condition is true, not when it is unknown. Row 3 has a NULL
// Total, so both "Total > 0" and its negation are unknown and leave it out; "Total > 0 OR Customer
// IS NULL" takes it in through the second half.
TEST_F(DoubleRowFilter, SelectsTheRowsForWhichTheConditionIsTrue) {
    using Ids = std::vector<std::string>;
    // Numbers compare by value, whatever their scale: 100 equals 100.000, and -2.00 is not above
    // -2. The half-open month range keeps row 2 at 23:59:59 on 31 March and drops row 4 at
    // midnight on 1 April. "Id = 1 OR Id = 2 AND Id = 3" gives row 1; grouped from the left it
    // would give none.
    const struct {
        const char* condition;
        Ids expected;
    } cases[] = {
        {"Id = 2", {"2"}},
        {"id>=2 and ID<4", {"2", "3"}},
        {"2 < Id", {"3", "4"}},
        {"[Id] <> 1", {"2", "3", "4"}},
        {"Id != 1 AND Id != 4", {"2", "3"}},
        {"Id = 2.0", {"2"}},
        {"Id < 1.5", {"1"}},
        {"Total > -2", {"1", "4"}},
        {"Total = 100.000", {"4"}},
        {"Total <= -2.0", {"2"}},
        {"[Odd]]Name] = 1", {"1", "4"}},
        {"Customer = 'ANN'", {"1", "4"}},
        {"Customer = N'bob'", {"2"}},  // trailing blanks do not count
        {"Customer <> 'ann'", {"2"}},  // NULL is neither equal nor unequal
        {"Customer IS NULL", {"3"}},
        {"Memo is not null", {"2"}},
        {"Placed >= '20240301' AND Placed < '20240401'", {"1", "2"}},
        {"Placed > '2024-03-31T23:59:58'", {"2", "4"}},
        {"Day = '2024-03-31'", {"2"}},
        {"Day < '20240315'", {"1"}},
        {"Id = NULL", {}},
        {"NOT Id = NULL", {}},
        {"NOT (Total > 0)", {"2"}},  // unknown for row 3 stays unknown
        {"Total > 0 OR Customer IS NULL", {"1", "3", "4"}},
        {"(Id = 1 OR Id = 2) AND NOT Customer = 'bob'", {"1"}},
        {"Id = 1 OR Id = 2 AND Id = 3", {"1"}},  // AND binds tighter
        {"Id = 1\r\n  and Customer = 'ann'", {"1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(c.condition), c.expected) << c.condition;
    }
}

TEST_F(DoubleRowFilter, RefusesWhatItCannotEvaluateWithSqlServersErrors) {
    // Number 102 also covers conditions that are valid in SQL Server but not evaluated here, such
    // as a comparison with a float column or equality on the nvarchar Name. A dashed date is
    // refused for the datetime Placed, though the date column Day accepts one. 30 February does
    // not exist (241), and 1700 lies before the first datetime year, 1753 (242).
    const struct {
        const char* table;
        const char* condition;
        int number;
        const char* message;
    } cases[] = {
        {"Orders", "Nope = 1", 207, "Invalid column name 'Nope'."},
        {"Orders", "Day = '20240230'", 241,
         "Conversion failed when converting date and/or time from character string."},
        {"Orders", "Placed < '17000101'", 242,
         "The conversion of a varchar data type to a datetime data type resulted in an "
         "out-of-range value."},
        {"Orders", "Customer = 'ann", 105,
         "Unclosed quotation mark after the character string 'ann'."},
        {"Orders", "Id = 1; drop table Orders", 102, "Incorrect syntax near '1'."},
        {"Orders", "Id = 1 -- comment", 102, "Incorrect syntax near '-'."},
        {"Orders", "Id in (1, 2)", 102, "Incorrect syntax near '1'."},
        {"Orders", "Id = Total", 102, "Incorrect syntax near 'Total'."},
        {"Orders", "Id = 1E3", 102, "Incorrect syntax near '1E3'."},
        {"Orders", "Id = '1'", 102, "Incorrect syntax near 'Id'."},
        {"Orders", "Ratio = 0.5", 102, "Incorrect syntax near 'Ratio'."},
        {"Orders", "Memo = 'x'", 102, "Incorrect syntax near 'Memo'."},
        {"Orders", "Customer > 'a'", 102, "Incorrect syntax near 'Customer'."},
        {"Orders", "Placed = '2024-03-01'", 102, "Incorrect syntax near 'Placed'."},
        {"Orders", "Id = 1 and", 102, "Incorrect syntax near 'and'."},
        {"Orders", "(Id = 1", 102, "Incorrect syntax near '1'."},
        {"Names", "Name = 'abc'", 102, "Incorrect syntax near 'Name'."},
        {"Names", "Nope = 1 and", 102, "Incorrect syntax near 'and'."},  // syntax first
        {"Missing", "Id = 1", 208, "Invalid object name 'Missing'."},
    };
    for (const auto& c : cases) {
        const DatabaseError e = errorOf(c.table, c.condition);
        EXPECT_EQ(e.nativeError(), c.number) << c.condition;
        EXPECT_STREQ(e.what(), c.message) << c.condition;
    }
}

// N equals the zero-based index, so of 200,000 rows the last two are 199998 and 199999. Row 7
// comes first although the condition names it last: rows keep the order in which they are
// generated.
TEST_F(DoubleRowFilter, FiltersGeneratedRowsAsTheyArePulled) {
    ServerFixture fixture;
    fixture.logins.push_back({"sa", "pw", "master"});
    FixtureTable big;
    big.name = "Big";
    big.columns = {Column("N", "bigint")};
    big.generatedRowCount = 200'000;
    big.generator = [](std::uint64_t index, std::vector<SqlValue>& row) {
        row[0].setInteger(static_cast<std::int64_t>(index));
    };
    fixture.databases.push_back({"Db", {big}, {}});
    auto engine = LoadFixture(std::move(fixture));
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    dm.rowQuery.setForwardOnly(true);
    EXPECT_EQ(RunQuery(dm.rowQuery, {"select * from [Big] where N >= 199998 or N = 7"}),
              (Rows{{"7"}, {"199998"}, {"199999"}}));
}

}  // namespace
}  // namespace ds
