// What datascript-cli takes in, through FreeTDS against the protocol test server: list files in
// the window's format (blank lines, GBK lines of the Windows program, standard input), a table
// named more than once, and tables named in --where as table arguments name them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "CliProcess.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"

namespace ds::e2e {
namespace {

constexpr const char* InputsFixture = R"json({
  "logins": [{"name": "sa", "password": "pw;=x"}],
  "databases": [{"name": "Inputs", "tables": [
    {"name": "A", "columns": [{"name": "Id", "type": "int", "identity": true},
                              {"name": "Name", "type": "nvarchar(20)"}],
     "rows": [[1, "a"], [2, "b"]]},
    {"name": "B", "columns": [{"name": "Id", "type": "int"}, {"name": "AId", "type": "int"}],
     "rows": [[10, 1]],
     "foreignKeys": [{"name": "FK_B_A", "columns": ["AId"], "references": "A",
                      "referencedColumns": ["Id"]}]},
    {"name": "订单", "columns": [{"name": "Id", "type": "int"}], "rows": [[1]]},
    {"name": "Orders", "columns": [{"name": "Id", "type": "int"}, {"name": "Placed", "type": "date"}],
     "rows": [[1, "2024-02-28"], [2, "2024-03-01"], [3, "2024-04-02"]]},
    {"name": "G3", "columns": [{"name": "Id", "type": "int"}], "rows": [[1], [2], [3]]}
  ]}]
})json";

const std::string PasswordEnvironment = std::string("DATASCRIPT_PASSWORD=") + FixturePassword;

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class CliInput : public ServedFixtureTest {
protected:
    void SetUp() override { serve(InputsFixture); }

    CliResult run(const std::vector<std::string>& arguments,
                  const std::filesystem::path& input = "/dev/null") {
        std::vector<std::string> all = {"-S",    server_->dataSource(), "-U", FixtureUser, "-d",
                                        "Inputs"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunCliProgram(folder(), all, {PasswordEnvironment}, input);
    }

    std::filesystem::path file(const std::string& name, const std::string& bytes) const {
        const auto path = folder() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(CliInput, TablesFilesAreReadAsTheWindowReadsItsListFiles) {
    if (IsSkipped()) {
        return;
    }
    const CliResult named = run({"delete-order", "-q", "A", "订单", "B "});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // Blank lines anywhere and at the end, a line in GBK as the Windows program saved it.
    const auto list = file("TablesList.ini", "A\r\n\r\n   \r\n\xb6\xa9\xb5\xa5\r\nB \r\n\r\n");
    for (const bool fromStandardInput : {false, true}) {
        SCOPED_TRACE(fromStandardInput ? "standard input" : "a file");
        const CliResult read = fromStandardInput
                                   ? run({"delete-order", "-q", "--tables-file", "-"}, list)
                                   : run({"delete-order", "-q", "--tables-file", list.string()});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(read.out, named.out);
        EXPECT_EQ(read.err, "");
    }
}

TEST_F(CliInput, ATableNamedMoreThanOnceIsTakenOnceAndSaidSo) {
    if (IsSkipped()) {
        return;
    }
    const std::string check = "BeReferenceTableName";
    const CliResult once = run({"insert-order", "-q", "A", "B"});
    ASSERT_EQ(once.exitCode, 0) << once.err;
    const std::size_t checksOnce = Occurrences(server().log(), check);

    // The same table by letter case and trailing blanks too.
    std::vector<std::string> arguments = {"insert-order", "-q"};
    arguments.insert(arguments.end(), 16000, "A");
    arguments.insert(arguments.end(), {"a ", "B", "b"});
    const auto started = std::chrono::steady_clock::now();
    const CliResult many = run(arguments);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(many.exitCode, 0) << many.err.substr(0, 500);
    EXPECT_EQ(many.out, once.out);
    EXPECT_EQ(many.err,
              "datascript-cli: table \"A\" is named 16001 times; it is taken once\n"
              "datascript-cli: table \"B\" is named 2 times; it is taken once\n");
    EXPECT_EQ(Occurrences(server().log(), check), 2 * checksOnce) << "the repeats were looked up";
    EXPECT_LT(took, std::chrono::seconds(3));
    std::cout << "16,003 names of two tables: " << std::chrono::duration<double>(took).count()
              << " s\n";

    // An order list taken as given writes each table's rows once.
    const CliResult ordered = run({"insert-script", "-q", "--as-ordered", "A", "B", "a"});
    const CliResult plain = run({"insert-script", "-q", "--as-ordered", "A", "B"});
    EXPECT_EQ(ordered.exitCode, 0) << ordered.err;
    EXPECT_EQ(ordered.out, plain.out);
    EXPECT_EQ(Occurrences(ordered.out, "INSERT [A] ("), 2u) << ordered.out;
}

TEST_F(CliInput, RowFiltersNameTheirTableAsTableArgumentsDo) {
    if (IsSkipped()) {
        return;
    }
    const CliResult filtered =
        run({"insert-script", "-q", "--as-ordered", "orders", "[G3]", "--where",
             "Orders =Placed >= '20240301'", "--where", "[G3]=Id = 2"});
    EXPECT_EQ(filtered.exitCode, 0) << filtered.err;
    EXPECT_EQ(filtered.out,
              "INSERT [Orders] ([Id],[Placed]) VALUES (2,'2024-03-01')\r\n"
              "INSERT [Orders] ([Id],[Placed]) VALUES (3,'2024-04-02')\r\n" +
                  std::string(GroupSeparator) +
                  "\r\n"
                  "INSERT [G3] ([Id]) VALUES (2)\r\n" +
                  std::string(GroupSeparator) + "\r\n");
}

}  // namespace
}  // namespace ds::e2e
