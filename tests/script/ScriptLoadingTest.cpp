// The insert scripts of values that are hard to load, loaded as users load them: read by the
// models of the clients (line by line; go-sqlcmd with LF and with CR LF), also after the file's
// line ends are converted to LF and to CR LF, and run by the model of the server. With every
// script option, every value arrives unchanged and nothing is left switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>

#include "HardValues.h"
#include "ScriptClients.h"
#include "ScriptExport.h"
#include "ServerModel.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using loading::ClientReading;
using loading::ServerModel;
using loading::StoredValue;

// One set of script options to run the whole suite with. The name appears in traces and also
// supplies the test name, so it needs letters or digits that set it apart from the others.
struct Shape {
    const char* name;
    ScriptOptions options;
    // With 1 the script is written through a single data module; any other number takes the
    // parallel path in script().
    std::size_t jobs = 1;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Shape.
// Without it, failures would print the bytes of the struct.
void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

// Starts from the default options, so a shape spells out only what it changes.
ScriptOptions With(const std::function<void(ScriptOptions&)>& change) {
    ScriptOptions options;
    change(options);
    return options;
}

std::vector<Shape> Shapes() {
    return {
        {"no options", {}},
        {"--rows-per-insert 7", With([](ScriptOptions& o) { o.rowsPerInsert = 7; })},
        {"--batch 5", With([](ScriptOptions& o) { o.batchSize = 5; })},
        {"--jobs 3", {}, 3},
        {"--disable-triggers", With([](ScriptOptions& o) { o.disableTriggers = true; })},
        {"--nocheck", With([](ScriptOptions& o) { o.noCheck = true; })},
        {"--batch 5 --rows-per-insert 7 --disable-triggers --nocheck", With([](ScriptOptions& o) {
             o.batchSize = 5;
             o.rowsPerInsert = 7;
             o.disableTriggers = o.noCheck = true;
         })},
        {"--transaction", With([](ScriptOptions& o) { o.transaction = true; })},
        {"--transaction --batch 5", With([](ScriptOptions& o) {
             o.transaction = true;
             o.batchSize = 5;
         })},
        {"every option", With([](ScriptOptions& o) {
             o.rowsPerInsert = 7;
             o.batchSize = 5;
             o.disableTriggers = o.noCheck = o.transaction = true;
         }),
         3},
    };
}

// Gives the clients one signature, with the line end that go-sqlcmd uses already bound in the
// lambda.
struct Client {
    const char* name;
    std::function<ClientReading(std::string_view)> read;
};

std::vector<Client> Clients() {
    return {{"line by line", loading::LineByLineClient},
            {"go-sqlcmd LF", [](std::string_view f) { return loading::GoSqlcmd(f, "\n"); }},
            {"go-sqlcmd CR LF", [](std::string_view f) { return loading::GoSqlcmd(f, "\r\n"); }}};
}

class HardValuesLoad : public ::testing::TestWithParam<Shape> {
protected:
    // Both the fixture and the engine are made from text_, which therefore has to be declared
    // before them. The source tables and the data served by the engine thus have the same origin.
    HardValuesLoad()
        : text_(HardValuesFixture()),
          fixture_(ParseServerFixtureText(text_)),
          engine_(LoadFixture(text_)) {}

    // The script file, lines ended by CR LF.
    std::string script(const Shape& shape) {
        DataModule dm(*engine_);
        dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Hard"));
        // Owns the modules opened for the parallel reading until the script is complete. The
        // pointers keep each module at its address while the vector grows, so references handed
        // out earlier stay valid.
        std::vector<std::unique_ptr<DataModule>> modules;
        VectorLineSink out;
        RecordingProgressSink progress;
        if (shape.jobs == 1) {
            WriteInsertScriptLines(HardValuesTables(), dm, out, progress, shape.options);
        } else {
            ParallelReading parallel;
            parallel.jobs = shape.jobs;
            // Each call opens a further module on the same engine, with the same connection string
            // as the first.
            parallel.openModule = [&]() -> DataModule& {
                modules.push_back(std::make_unique<DataModule>(*engine_));
                modules.back()->connection.setConnectionString(dm.connection.connectionString());
                return *modules.back();
            };
            parallel.spillFolder = testing::TempDir();
            WriteInsertScriptLines(HardValuesTables(), dm, out, progress, shape.options, parallel);
        }
        std::string file;
        for (const std::string& line : out.lines) {
            file += line + "\r\n";
        }
        return file;
    }

    const std::vector<FixtureTable>& tables() const { return fixture_.databases.front().tables; }

    // The values that `model` holds otherwise than the source tables, described.
    std::vector<std::string> changedValues(const ServerModel& model) const {
        std::vector<std::string> changed;
        // Tables are paired by position: the model is built from EmptyTables(tables()), so index t
        // means the same table on both sides.
        for (std::size_t t = 0; t < tables().size(); ++t) {
            const FixtureTable& source = tables()[t];
            const auto expected = loading::StoredRows(source);
            const auto& loaded = model.tables()[t].rows;
            if (loaded.size() != expected.size()) {
                changed.push_back(source.name + ": " + std::to_string(loaded.size()) +
                                  " rows loaded of " + std::to_string(expected.size()));
                // With differing row counts the cells can't be paired, and indexing the loaded
                // rows could run past their end.
                continue;
            }
            // Rows are compared by position too, so a value that arrives in another row counts as
            // changed.
            for (std::size_t r = 0; r < expected.size(); ++r) {
                for (std::size_t c = 0; c < expected[r].size(); ++c) {
                    if (loaded[r][c] != expected[r][c]) {
                        // The comparison above uses whole values; only the description is cut to
                        // 80 bytes. It prints a null as NULL, so a null and the text "NULL" look
                        // alike here although they compare as different.
                        changed.push_back(source.name + " row " + std::to_string(r + 1) + " " +
                                          source.columns[c].name + ": " +
                                          loaded[r][c].value_or("NULL").substr(0, 80) + " for " +
                                          expected[r][c].value_or("NULL").substr(0, 80));
                    }
                }
            }
        }
        return changed;
    }

    std::string text_;
    ServerFixture fixture_;
    std::unique_ptr<DoubleEngine> engine_;
};

// What the server's model holds after running a client's batches.
struct Loaded {
    // An empty entry means that the batch ran without an error.
    std::vector<std::optional<std::string>> failures;  // of each batch
    std::vector<std::string> changed;
    std::vector<std::string> problems;
    std::vector<std::string> leftOn;  // IDENTITY_INSERT, triggers, NOCHECK, transaction, NOEXEC
};

TEST_P(HardValuesLoad, EveryClientLoadsEveryValueUnchangedWhateverTheLineEnds) {
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> convert;
    } conversions[] = {
        {"as written", [](const std::string& f) { return f; }},
        {"line ends converted to LF",
         [](const std::string& f) { return loading::WithLineEnds(f, "\n"); }},
        {"line ends converted to CR LF",
         [](const std::string& f) { return loading::WithLineEnds(f, "\r\n"); }},
    };
    const Shape& shape = GetParam();
    // The script is made once and then read in nine ways: three conversions of the line ends times
    // three clients.
    const std::string file = script(shape);
    // Readings that give the same batches load the same: each is run once.
    std::vector<std::pair<std::vector<std::string>, Loaded>> runs;
    for (const auto& conversion : conversions) {
        const std::string converted = conversion.convert(file);
        for (const Client& client : Clients()) {
            SCOPED_TRACE(std::string(shape.name) + ", " + conversion.name + ", " + client.name);
            const ClientReading reading = client.read(converted);
            // No line of the script may be taken by a client as a command of its own.
            EXPECT_EQ(reading.commands, std::vector<std::string>{});
            auto run = std::find_if(runs.begin(), runs.end(), [&reading](const auto& r) {
                return r.first == reading.batches;
            });
            if (run == runs.end()) {
                // A new model with empty tables for each run, so that rows loaded by an earlier
                // one can't hide or add anything.
                ServerModel model(loading::EmptyTables(tables()));
                Loaded loaded;
                for (const std::string& batch : reading.batches) {
                    loaded.failures.push_back(model.run(batch));
                }
                loaded.changed = changedValues(model);
                loaded.problems = model.problems();
                loaded.leftOn = model.leftOn();
                runs.emplace_back(reading.batches, std::move(loaded));
                // emplace_back may move the elements and leaves the old end iterator invalid, so
                // `run` is set again.
                run = runs.end() - 1;
            }
            const Loaded& loaded = run->second;
            // The expected vector has the same length and holds only empty optionals, so a failing
            // batch shows up with its index and its error.
            EXPECT_EQ(loaded.failures,
                      std::vector<std::optional<std::string>>(loaded.failures.size()));
            EXPECT_EQ(loaded.changed, std::vector<std::string>{});
            EXPECT_EQ(loaded.problems, std::vector<std::string>{});
            EXPECT_EQ(loaded.leftOn, std::vector<std::string>{});
        }
    }
}

// Each line of the file is one statement, a GO or a dash line: no value spans lines.
TEST_P(HardValuesLoad, EveryStatementIsOneLine) {
    const std::string file = script(GetParam());
    std::size_t lines = 0;
    for (std::size_t at = 0; at < file.size(); ++lines) {
        const std::size_t end = file.find("\r\n", at);
        // Must end the test: going on with npos would make `at` wrap round to npos + 2 = 1, and
        // the loop would start over without end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = file.substr(at, end - at);
        // Only the pair CR LF ends a line here, so a lone CR or LF inside a value is caught as a
        // control character. The cast matters where char is signed: the UTF-8 byte 0xE4 would
        // otherwise be -28 and count as a control.
        for (const char c : line) {
            ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t')
                << "control " << int(c) << " in line " << lines;
        }
        at = end + 2;
    }
    // Keeps the test from passing on an empty or nearly empty script.
    EXPECT_GT(lines, 100u);
}

INSTANTIATE_TEST_SUITE_P(Options, HardValuesLoad, ::testing::ValuesIn(Shapes()),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             // GoogleTest wants unique test names without blanks or dashes, so
                             // only letters and digits are kept: "--rows-per-insert 7" becomes
                             // "rowsperinsert7". Two shapes that differ only in punctuation would
                             // clash.
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name.push_back(c);
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace ds
