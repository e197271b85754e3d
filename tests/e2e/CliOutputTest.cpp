// The script's output forms through FreeTDS against the protocol test server: -o FILE.gz and
// FILE.zst (and --compress on standard output) equal to the plain script once decompressed, still
// atomic when interrupted; and --split, whose load.sql read with sqlcmd's :r in order is the
// single file, with --jobs too, replacing only a folder it wrote before and only when complete.
#include <gtest/gtest.h>

#include <signal.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "CliProcess.h"
#include "E2eSupport.h"
#include "ScriptClients.h"

namespace ds::e2e {
namespace {

// The bytes of a gzip file, through zlib.
std::string Gunzip(const std::string& bytes) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    int result = Z_OK;
    while (result == Z_OK) {
        char piece[65536];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(piece, sizeof piece - stream.avail_out);
    }
    EXPECT_EQ(result, Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

// The bytes of a zstd file, through libzstd.
std::string Unzstd(const std::string& bytes) {
    ZSTD_DStream* stream = ZSTD_createDStream();
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::string out;
    std::size_t result = 1;
    while (in.pos < in.size && result != 0) {
        char piece[65536];
        ZSTD_outBuffer buffer{piece, sizeof piece, 0};
        result = ZSTD_decompressStream(stream, &buffer, &in);
        EXPECT_FALSE(ZSTD_isError(result)) << ZSTD_getErrorName(result);
        if (ZSTD_isError(result)) {
            break;
        }
        out.append(piece, buffer.pos);
    }
    EXPECT_EQ(result, 0u) << "the frame ends";
    ZSTD_freeDStream(stream);
    return out;
}

// "Out": Small0 to Small3 (every other with an identity column), Sales.Twin and dbo.Twin, and
// Drop, whose connection the server breaks after one row; Big and Stalled (30,000 generated rows
// each) come from the server's --generated-table, and the server stops answering after 20,000
// rows of Stalled.
std::string OutputFixture() {
    nlohmann::json tables = nlohmann::json::array();
    for (int t = 0; t < 4; ++t) {
        tables.push_back({{"name", "Small" + std::to_string(t)},
                          {"columns",
                           {{{"name", "Id"}, {"type", "int"}, {"identity", t % 2 == 0}},
                            {{"name", "Name"}, {"type", "nvarchar(20)"}}}},
                          {"rows", {{1, "行 it's"}, {2, "two"}}}});
    }
    for (const char* schema : {"dbo", "Sales"}) {
        tables.push_back({{"name", "Twin"},
                          {"schema", schema},
                          {"columns", {{{"name", "Note"}, {"type", "varchar(10)"}}}},
                          {"rows", {{schema}}}});
    }
    tables.push_back({{"name", "Drop"},
                      {"columns", {{{"name", "Id"}, {"type", "int"}}}},
                      {"rows", {{1}, {2}, {3}}}});
    return nlohmann::json{{"logins", {{{"name", "sa"}, {"password", "pw"}}}},
                          {"databases", {{{"name", "Out"}, {"tables", tables}}}}}
        .dump();
}

class CliOutput : public ServedFixtureTest {
protected:
    void SetUp() override {
        serve(OutputFixture(),
              {"--generated-table", "Big:30000", "--generated-table", "Stalled:30000",
               "--drop-on-table", "Drop:1", "--stall-on-table", "Stalled:20000"});
    }

    std::vector<std::string> arguments(const std::vector<std::string>& more) const {
        std::vector<std::string> all = {"-S", server_->dataSource(), "-U", "sa", "-d", "Out"};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
    CliResult run(const std::vector<std::string>& more) {
        return RunCliProgram(folder(), arguments(more), {"DATASCRIPT_PASSWORD=pw"});
    }

    const std::vector<std::string> tables_ = {"Small0", "Small1",     "[dbo].[Twin]",
                                              "Small2", "Sales.Twin", "Small3"};
    std::vector<std::string> script(std::vector<std::string> options) const {
        options.insert(options.begin(), {"insert-script", "-q"});
        options.push_back("--");
        options.insert(options.end(), tables_.begin(), tables_.end());
        return options;
    }
};

TEST_F(CliOutput, CompressedScriptsAreThePlainScriptOnceDecompressed) {
    if (IsSkipped()) {
        return;
    }
    const CliResult plain = run(script({"--batch", "3"}));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto gz = folder() / "out.sql.gz";
    const auto zst = folder() / "out.sql.ZST";
    const auto named = folder() / "out.sql";
    for (const auto& [file, extra] :
         {std::pair{gz, std::vector<std::string>{}}, std::pair{zst, std::vector<std::string>{}},
          std::pair{named, std::vector<std::string>{"--compress", "zstd:19"}}}) {
        std::vector<std::string> options = {"--batch", "3", "-o", file.string()};
        options.insert(options.end(), extra.begin(), extra.end());
        const CliResult written = run(script(options));
        EXPECT_EQ(written.exitCode, 0) << written.err;
    }
    EXPECT_TRUE(Gunzip(ReadFile(gz)) == plain.out);
    EXPECT_TRUE(Unzstd(ReadFile(zst)) == plain.out);
    EXPECT_TRUE(Unzstd(ReadFile(named)) == plain.out);
    // Standard output, and a table big enough for many buffers, with the level given.
    for (const char* method : {"gzip:1", "gzip:9", "zstd"}) {
        const CliResult big = run({"insert-script", "-q", "--compress", method, "Big"});
        const CliResult bigPlain = run({"insert-script", "-q", "Big"});
        EXPECT_EQ(big.exitCode, 0) << big.err;
        EXPECT_TRUE((method[0] == 'g' ? Gunzip(big.out) : Unzstd(big.out)) == bigPlain.out)
            << method;
        EXPECT_LT(big.out.size(), bigPlain.out.size() / 3) << method;
    }
    // The totals tell both sizes.
    const CliResult counted = run({"insert-script", "Small0", "-o", gz.string()});
    EXPECT_NE(counted.err.find(" gzip), "), std::string::npos) << counted.err;
}

TEST_F(CliOutput, AnInterruptedCompressedScriptLeavesTheFileAsItWas) {
    if (IsSkipped()) {
        return;
    }
    for (const char* name : {"big.sql.gz", "big.sql.zst"}) {
        const auto file = folder() / name;
        std::ofstream(file, std::ios::binary) << "old\r\n";
        // The server stops after 20,000 rows: the program waits there until Ctrl-C.
        CliProcess process(folder(),
                           arguments({"insert-script", "-q", "Stalled", "-o", file.string()}),
                           {"DATASCRIPT_PASSWORD=pw"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (server().log().find("stalled on cue") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(::kill(process.pid(), SIGINT), 0);
        EXPECT_EQ(process.wait(), 130) << process.err();
        EXPECT_EQ(ReadFile(file), "old\r\n") << name;
    }
    for (const std::string& entry : Entries(folder())) {
        EXPECT_EQ(entry.find(".datascript-"), std::string::npos) << entry;
    }
}

TEST_F(CliOutput, ASplitScriptReadThroughItsIncludesIsTheSingleFile) {
    if (IsSkipped()) {
        return;
    }
    const std::vector<std::vector<std::string>> shapes = {
        {}, {"--batch", "1", "--transaction", "--nocheck", "--disable-triggers"}};
    const auto out = folder() / "split";
    for (const std::vector<std::string>& shape : shapes) {
        const CliResult single = run(script(shape));
        ASSERT_EQ(single.exitCode, 0) << single.err;
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            std::vector<std::string> options = shape;
            options.insert(options.end(), {"--jobs", jobs, "--split", out.string()});
            const CliResult split = run(script(options));
            ASSERT_EQ(split.exitCode, 0) << split.err;
            EXPECT_EQ(split.out, "");
            EXPECT_EQ(Entries(out), (std::vector<std::string>{
                                        "0001_dbo.Small0.sql", "0002_dbo.Small1.sql",
                                        "0003_dbo.Twin.sql", "0004_dbo.Small2.sql",
                                        "0005_Sales.Twin.sql", "0006_dbo.Small3.sql", "load.sql"}));
            const std::string load = ReadFile(out / "load.sql");
            EXPECT_NE(load.find(":r 0003_dbo.Twin.sql\r\n:r 0004_dbo.Small2.sql\r\n"),
                      std::string::npos)
                << load;
            const std::string read = loading::WithIncludedFiles(load, out);
            EXPECT_TRUE(read == single.out) << read;
            // And so what the clients send, batch by batch.
            EXPECT_EQ(loading::LineByLineClient(read).batches,
                      loading::LineByLineClient(single.out).batches);
            EXPECT_NE(ReadFile(out / "0005_Sales.Twin.sql").find("INSERT [Sales].[Twin]"),
                      std::string::npos);
        }
    }
}

TEST_F(CliOutput, ASplitFolderChangesOnlyWhenCompleteAndOnlyIfItWroteIt) {
    if (IsSkipped()) {
        return;
    }
    const auto out = folder() / "split";
    const CliResult first =
        run({"insert-script", "-q", "Small0", "Small1", "Small2", "--split", out.string()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::vector<std::string> written = Entries(out);
    ASSERT_EQ(written.size(), 4u);
    // A failing run leaves the folder as it was, and no temporary folder behind.
    const CliResult failed =
        run({"insert-script", "-q", "--as-ordered", "Small3", "Drop", "--split", out.string()});
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_NE(failed.err.find("table [Drop]"), std::string::npos) << failed.err;
    EXPECT_EQ(Entries(out), written);
    for (const std::string& entry : Entries(folder())) {
        EXPECT_EQ(entry.find(".datascript-"), std::string::npos) << entry;
    }
    // A complete run replaces it whole: the files of the old run are gone.
    const CliResult second = run({"insert-script", "-q", "Small3", "--split", out.string()});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"0001_dbo.Small3.sql", "load.sql"}));
    // A folder that holds a file of the user's is not replaced.
    std::ofstream(out / "notes.txt") << "mine";
    const CliResult refused = run({"insert-script", "-q", "Small0", "--split", out.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("holds notes.txt, which this program did not write there"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Entries(out),
              (std::vector<std::string>{"0001_dbo.Small3.sql", "load.sql", "notes.txt"}));
}

}  // namespace
}  // namespace ds::e2e
