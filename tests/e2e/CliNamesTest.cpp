// Schema-qualified names and pg_dump's patterns on the command line, through FreeTDS against the
// protocol test server: a name that two schemas share resolved by its schema wherever a table is
// named (arguments, --tables-file, --where, --as-ordered), `tables --qualified`, the order lists
// naming such tables "[schema].[name]", and patterns that must match.
#include <gtest/gtest.h>

#include <fstream>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "SchemasFixture.h"

namespace ds::e2e {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

class CliNames : public ServedFixtureTest {
protected:
    void SetUp() override { serve(SchemasFixtureJson); }

    CliResult run(const std::string& database, const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"-S", server_->dataSource(), "-U", "sa", "-d", database};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunCliProgram(folder(), all, {"DATASCRIPT_PASSWORD=pw"});
    }
};

TEST_F(CliNames, AQualifiedNameResolvesANameThatTwoSchemasShare) {
    if (IsSkipped()) {
        return;
    }
    // The table list as the window shows it, and with each table's schema.
    EXPECT_EQ(run("Twins", {"tables"}).out, Joined({"Basket", "Item", "Item", "Parent"}));
    EXPECT_EQ(run("Twins", {"tables", "--qualified"}).out,
              Joined({"[dbo].[Basket]", "[dbo].[Item]", "[Sales].[Item]", "[dbo].[Parent]"}));

    // The order lists name the tables of the shared name by their schemas.
    const CliResult order = run("Twins", {"insert-order", "-q", "Basket", "Sales.Item"});
    EXPECT_EQ(order.exitCode, 0) << order.err;
    EXPECT_EQ(order.out, Joined({"Parent", "[dbo].[Item]", "Basket", std::string(45, '-'),
                                 "[Sales].[Item]", std::string(45, '-')}));
    const CliResult removal = run("Twins", {"delete-order", "-q", "Parent"});
    EXPECT_EQ(removal.out, Joined({"Basket", "[dbo].[Item]", "Parent", std::string(45, '-')}));

    // The scripts name each table with its schema, as every statement must where names are
    // shared; a filter names its table so too.
    const std::string script = "INSERT [Sales].[Item] ([Id],[Note]) VALUES (7,N'sales')\r\n" +
                               std::string(45, '-') + "\r\nINSERT [Parent] ([Id]) VALUES (1)\r\n" +
                               std::string(45, '-') +
                               "\r\nINSERT [dbo].[Item] ([Id],[ParentId]) VALUES (1,1)\r\n" +
                               std::string(45, '-') + "\r\n";
    const CliResult inserts = run("Twins", {"insert-script", "-q", "[Sales].[Item]", "dbo.Item"});
    EXPECT_EQ(inserts.exitCode, 0) << inserts.err;
    EXPECT_EQ(inserts.out, script);
    const CliResult filtered = run("Twins", {"insert-script", "-q", "[Sales].[Item]", "dbo.Item",
                                             "--where", "Sales.Item=Id = 8"});
    EXPECT_EQ(filtered.out, script.substr(script.find("INSERT [Parent]")));

    // The order list read back from a file, and taken as given.
    const auto list = folder() / "order.txt";
    std::ofstream(list, std::ios::binary) << order.out;
    const CliResult again =
        run("Twins", {"insert-script", "-q", "--as-ordered", "--tables-file", list.string()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, run("Twins", {"insert-script", "-q", "Basket", "Sales.Item"}).out);
    const CliResult removals =
        run("Twins", {"delete-script", "-q", "--tables-file", list.string()});
    EXPECT_EQ(removals.out,
              "delete from [Basket]\r\ndelete from [dbo].[Item]\r\n"
              "delete from [Parent]\r\ndelete from [Sales].[Item]\r\n");

    // The bare name names no one table: the command fails, naming both.
    const CliResult bare = run("Twins", {"insert-script", "-q", "Item"});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.out, "");
    EXPECT_NE(bare.err.find("table \"Item\" is in several schemas ([dbo].[Item], "
                            "[Sales].[Item]): name it with its schema, as SCHEMA.TABLE"),
              std::string::npos)
        << bare.err;
}

TEST_F(CliNames, PatternsMustMatchAndGoWithNamesAndAll) {
    if (IsSkipped()) {
        return;
    }
    const CliResult sales =
        run("Shop", {"delete-order", "-q", "--table", "Sales.*", "-n", "Person"});
    EXPECT_EQ(sales.exitCode, 0) << sales.err;
    // The matches in the table list's order.
    EXPECT_EQ(
        sales.out,
        run("Shop", {"delete-order", "-q", "Address", "Order Lines", "Orders", "Person"}).out);
    const CliResult but =
        run("Shop", {"insert-order", "-q", "--all", "-T", "[a.b]] c]", "--exclude-schema", "P*"});
    EXPECT_EQ(but.exitCode, 0) << but.err;
    EXPECT_EQ(but.out,
              run("Shop", {"insert-order", "-q", "Customers", "Order Lines", "Orders"}).out);

    // A pattern that matches nothing ends the run, before anything is written.
    const auto file = folder() / "out.sql";
    const CliResult none = run("Shop", {"insert-script", "-q", "--table", "Ord*", "--table",
                                        "Nope*", "-o", file.string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("--table \"Nope*\" matches no table of the database"),
              std::string::npos)
        << none.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace ds::e2e
