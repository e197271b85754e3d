// A load that fails: every data statement of a script in turn ends its batch with an error, as a
// conversion error does, and the script's batches run on the server's model as a client sends
// them, one that goes on after a failure (sqlcmd without -b, go-sqlcmd, SSMS) or one that stops
// (sqlcmd -b). With --batch nothing is left switched on or off: a table's restoring lines are a
// batch of their own. With --transaction nothing is left at all, whether the client goes on or
// stops, also when a batch does not compile.
#include <gtest/gtest.h>

#include "ScriptClients.h"
#include "ScriptExport.h"
#include "ServerModel.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using loading::ServerModel;

constexpr const char* LoadFixture = R"json({
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{"name": "Db", "tables": [
    {"name": "Orders", "columns": [{"name": "Id", "type": "int", "identity": true},
                                   {"name": "Note", "type": "nvarchar(20)"}],
     "rows": [[1, "一"], [2, "two\r\nlines"], [3, null], [4, "four"], [5, "five"]]},
    {"name": "Lines", "columns": [{"name": "OrderId", "type": "int"}, {"name": "Qty", "type": "int"}],
     "rows": [[1, 10], [1, 11], [2, 20], [4, 40]]},
    {"name": "Staff", "columns": [{"name": "Id", "type": "int", "identity": true},
                                  {"name": "Name", "type": "varchar(10)"}],
     "rows": [[1, "Ann"], [2, "Bo"], [3, "Cy"]]},
    {"name": "Empty", "columns": [{"name": "Id", "type": "int", "identity": true}]}
  ]}]
})json";

const std::vector<std::string> Tables = {"Orders", "Lines", "Staff", "Empty"};

enum class Client { GoesOn, Stops };

class FailedLoad : public ::testing::Test {
protected:
    FailedLoad()
        : fixture_(ParseServerFixtureText(LoadFixture)), engine_(ds::LoadFixture(LoadFixture)) {}

    std::vector<std::string> batches(ScriptKind kind, const ScriptOptions& options) {
        DataModule dm(*engine_);
        dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
        VectorLineSink out;
        RecordingProgressSink progress;
        if (kind == ScriptKind::Insert) {
            WriteInsertScriptLines(Tables, dm, out, progress, options);
        } else {
            WriteDeleteScriptLines(Tables, dm, out, progress, options);
        }
        std::string file;
        for (const std::string& line : out.lines) {
            file += line + "\r\n";
        }
        return loading::LineByLineClient(file).batches;
    }

    // The target before the script: empty for an insert script, loaded for a delete script.
    std::vector<loading::ModelTable> target(ScriptKind kind) const {
        std::vector<loading::ModelTable> tables = loading::EmptyTables(source());
        if (kind == ScriptKind::Delete) {
            for (std::size_t t = 0; t < tables.size(); ++t) {
                tables[t].rows = loading::StoredRows(source()[t]);
            }
        }
        return tables;
    }

    // Runs `batches` as `client` sends them, on a model whose data statement `failing` fails
    // (none when it is past the last one).
    ServerModel load(ScriptKind kind, const std::vector<std::string>& batches, Client client,
                     std::size_t failing, std::optional<std::size_t> notCompiling = {}) const {
        ServerModel model(target(kind));
        model.failDataStatement(failing);
        for (std::size_t b = 0; b < batches.size(); ++b) {
            if (notCompiling == b) {
                model.failNextCompile();
            }
            if (model.run(batches[b]) && client == Client::Stops) {
                break;
            }
        }
        if (client == Client::Stops) {
            model.disconnect();
        }
        return model;
    }

    const std::vector<FixtureTable>& source() const { return fixture_.databases.front().tables; }

    ServerFixture fixture_;
    std::unique_ptr<DoubleEngine> engine_;
};

std::vector<std::size_t> RowCounts(const ServerModel& model) {
    std::vector<std::size_t> counts;
    for (const loading::ModelTable& table : model.tables()) {
        counts.push_back(table.rows.size());
    }
    return counts;
}

ScriptOptions Batched(std::size_t statements, std::size_t rows, bool transaction) {
    ScriptOptions options;
    options.batchSize = statements;
    options.rowsPerInsert = rows;
    options.disableTriggers = options.noCheck = true;
    options.transaction = transaction;
    return options;
}

TEST_F(FailedLoad, WithBatchesAClientThatGoesOnLeavesNothingSwitchedOff) {
    for (const ScriptKind kind : {ScriptKind::Insert, ScriptKind::Delete}) {
        for (const std::size_t size : {1u, 2u, 3u}) {
            const ScriptOptions options = Batched(size, kind == ScriptKind::Insert ? 2 : 1, false);
            const std::vector<std::string> script = batches(kind, options);
            const std::size_t statements =
                load(kind, script, Client::GoesOn, SIZE_MAX).dataStatements();
            ASSERT_GT(statements, 3u);
            for (std::size_t failing = 0; failing < statements; ++failing) {
                SCOPED_TRACE("batch " + std::to_string(size) + ", data statement " +
                             std::to_string(failing) + " fails");
                const ServerModel model = load(kind, script, Client::GoesOn, failing);
                EXPECT_EQ(model.leftOn(), std::vector<std::string>{});
                EXPECT_EQ(model.problems(), std::vector<std::string>{});
            }
        }
    }
}

// Without a transaction, a client that stops at the first failure (sqlcmd -b) leaves the
// switches of the table it was loading as they were then: the reason for --transaction.
TEST_F(FailedLoad, WithoutATransactionAClientThatStopsLeavesTheTargetHalfDone) {
    const std::vector<std::string> script = batches(ScriptKind::Insert, Batched(2, 1, false));
    const ServerModel model = load(ScriptKind::Insert, script, Client::Stops, 3);
    EXPECT_EQ(model.leftOn(), (std::vector<std::string>{"triggers of Orders", "NOCHECK of Orders",
                                                        "NOCHECK of Lines", "NOCHECK of Staff",
                                                        "NOCHECK of Empty"}));
    EXPECT_EQ(RowCounts(model), (std::vector<std::size_t>{3, 0, 0, 0}));
}

TEST_F(FailedLoad, InATransactionAFailureAnywhereLeavesNothingAtAll) {
    const struct {
        const char* name;
        ScriptOptions options;
    } shapes[] = {
        {"one batch", Batched(0, 2, true)},
        {"batches of one", Batched(1, 1, true)},
        {"batches of two", Batched(2, 2, true)},
        {"batches, no triggers or constraints",
         [] {
             ScriptOptions o;
             o.batchSize = 3;
             o.transaction = true;
             return o;
         }()},
    };
    for (const ScriptKind kind : {ScriptKind::Insert, ScriptKind::Delete}) {
        const std::vector<std::size_t> before = RowCounts(ServerModel(target(kind)));
        for (const auto& shape : shapes) {
            ScriptOptions options = shape.options;
            if (kind == ScriptKind::Delete) {
                options.rowsPerInsert = 1;
            }
            const std::vector<std::string> script = batches(kind, options);
            const ServerModel whole = load(kind, script, Client::GoesOn, SIZE_MAX);
            EXPECT_EQ(whole.leftOn(), std::vector<std::string>{}) << shape.name;
            EXPECT_NE(RowCounts(whole), before) << shape.name;
            for (const Client client : {Client::GoesOn, Client::Stops}) {
                for (std::size_t failing = 0; failing < whole.dataStatements(); ++failing) {
                    SCOPED_TRACE(std::string(shape.name) + ", data statement " +
                                 std::to_string(failing) + " fails, the client " +
                                 (client == Client::GoesOn ? "goes on" : "stops"));
                    const ServerModel model = load(kind, script, client, failing);
                    EXPECT_EQ(model.leftOn(), std::vector<std::string>{});
                    EXPECT_EQ(RowCounts(model), before);
                }
                // A batch that does not compile leaves the transaction open: the guard of the
                // next batch rolls it back. (The guards themselves and the batches that return
                // the session to its state are the script's own fixed lines.)
                const std::size_t sessionBatches = options.batchSize == 0 ? 1 : 3;
                for (std::size_t batch = 0; batch + sessionBatches < script.size(); ++batch) {
                    if (script[batch].starts_with("IF @@ERROR")) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(shape.name) + ", batch " + std::to_string(batch) +
                                 " does not compile: " + script[batch].substr(0, 60));
                    const ServerModel model = load(kind, script, client, SIZE_MAX, batch);
                    EXPECT_EQ(model.leftOn(), std::vector<std::string>{});
                    EXPECT_EQ(RowCounts(model), before);
                }
            }
        }
    }
}

TEST_F(FailedLoad, ATransactionFramesTheScriptAndEndsWithTheSessionsState) {
    ScriptOptions options;
    options.transaction = true;
    const std::vector<std::string> guard = {"IF @@ERROR<>0 AND @@TRANCOUNT>0 ROLLBACK TRANSACTION",
                                            "IF @@TRANCOUNT=0 SET NOEXEC ON", "GO"};
    const std::vector<std::string> one = batches(ScriptKind::Insert, options);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_TRUE(one[0].starts_with("SET XACT_ABORT ON\r\nBEGIN TRANSACTION\r\nSET IDENTITY_INSERT"))
        << one[0];
    EXPECT_TRUE(one[0].ends_with("\r\nCOMMIT TRANSACTION")) << one[0];
    EXPECT_EQ(one[1], "SET IDENTITY_INSERT [Orders] OFF\r\nSET IDENTITY_INSERT [Staff] OFF");

    // The first batch opens the transaction; every later one that changes data has a guard;
    // the last three run whatever happened before them.
    options.batchSize = 100;
    const std::vector<std::string> batched = batches(ScriptKind::Insert, options);
    const std::string guardBatch = guard[0] + "\r\n" + guard[1];
    ASSERT_EQ(batched.size(), 1u + 2u * 6u + 3u);
    EXPECT_EQ(batched.front(), "SET XACT_ABORT ON\r\nBEGIN TRANSACTION");
    for (std::size_t b = 1; b + 4 < batched.size(); b += 2) {
        EXPECT_EQ(batched[b], guardBatch) << b;
    }
    EXPECT_EQ(batched[batched.size() - 4], "COMMIT TRANSACTION");
    EXPECT_EQ(batched[batched.size() - 3], guard[0]);
    EXPECT_EQ(batched[batched.size() - 2], "SET NOEXEC OFF");
    EXPECT_EQ(batched.back(),
              "SET IDENTITY_INSERT [Orders] OFF\r\nSET IDENTITY_INSERT [Staff] OFF");
}

}  // namespace
}  // namespace ds
