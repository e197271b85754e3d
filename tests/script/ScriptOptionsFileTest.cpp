// The window's script options in ScriptOptions.ini: read back as written, the defaults kept as
// no file at all, and lines that do not read refused by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LineFile.h"
#include "ScriptOptionsFile.h"
#include "TemporaryFolder.h"

namespace ds {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Checks the option text at two levels: first the conversion between ScriptOptions and lines in
// memory, then loading and saving the file in a temporary folder. Expected values come from
// Options and are compared field by field, while rowFilters is neither set nor compared. The
// folder test runs as one sequence, each step relying on the file state the previous one left.
ScriptOptions Options(std::size_t rows, std::size_t batch, bool triggers, bool noCheck) {
    ScriptOptions options;
    options.rowsPerInsert = rows;
    options.batchSize = batch;
    options.disableTriggers = triggers;
    options.noCheck = noCheck;
    return options;
}

// EXPECT rather than ASSERT, so one run reports each field that differs. A field not listed here
// can be lost on reading without failing a test.
void ExpectSame(const ScriptOptions& a, const ScriptOptions& b) {
    EXPECT_EQ(a.rowsPerInsert, b.rowsPerInsert);
    EXPECT_EQ(a.batchSize, b.batchSize);
    EXPECT_EQ(a.disableTriggers, b.disableTriggers);
    EXPECT_EQ(a.noCheck, b.noCheck);
}

TEST(ScriptOptionsFile, EachOptionOffItsDefaultIsALineThatReadsBack) {
    const struct {
        const char* name;
        ScriptOptions options;
        Lines lines;
    } cases[] = {
        {"the defaults", ScriptOptions{}, {}},
        {"rows per insert", Options(1000, 0, false, false), {"rows-per-insert=1000"}},
        {"every option",
         Options(50, MaxBatchSize, true, true),
         {"rows-per-insert=50", "batch=999999999", "disable-triggers=true", "nocheck=true"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptOptionsLines(c.options), c.lines);
        // The expected flag follows from the lines: Options(1000, 0, false, false) gives one line,
        // as only its row count is off the default, so the flag must be true.
        EXPECT_EQ(DiffersFromDefaults(c.options), !c.lines.empty());
        ExpectSame(ReadScriptOptionsLines(c.lines), c.options);
    }
}

TEST(ScriptOptionsFile, LinesThatDoNotReadAreRefusedByName) {
    const struct {
        const char* name;
        Lines lines;
        const char* message;  // nullptr: read
    } cases[] = {
        {"blank lines and a later version's option are passed over",
         {"", "  ", "transaction=true", "batch=10"},
         nullptr},
        {"switched off by hand", {"nocheck=false"}, nullptr},
        {"no =", {"nocheck"}, "ScriptOptions.ini: \"nocheck\" has no \"=\""},
        {"rows out of range",
         {"rows-per-insert=1001"},
         "ScriptOptions.ini: \"rows-per-insert=1001\" needs a whole number from 1 to 1000"},
        {"rows zero",
         {"rows-per-insert=0"},
         "ScriptOptions.ini: \"rows-per-insert=0\" needs a whole number from 1 to 1000"},
        {"not a number",
         {"batch=ten"},
         "ScriptOptions.ini: \"batch=ten\" needs a whole number from 0 to 999999999"},
        {"a sign",
         {"batch=-1"},
         "ScriptOptions.ini: \"batch=-1\" needs a whole number from 0 to 999999999"},
        {"a switch's value",
         {"disable-triggers=yes"},
         "ScriptOptions.ini: \"disable-triggers=yes\" needs true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message == nullptr) {
            // Only the absence of an exception is checked here, not the values read.
            EXPECT_NO_THROW(ReadScriptOptionsLines(c.lines));
            continue;
        }
        // A try block instead of EXPECT_THROW, because the message is compared too. An exception
        // of another type is not caught here and fails the test.
        try {
            ReadScriptOptionsLines(c.lines);
            ADD_FAILURE() << "read";
        } catch (const ScriptOptionsFileError& failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
    }
}

TEST(ScriptOptionsFile, SavingTheDefaultsLeavesNoFile) {
    const TemporaryFolder folder;
    const fs::path dir = folder.path();
    const fs::path file = dir / "ScriptOptions.ini";
    ExpectSame(LoadScriptOptionsFile(dir), ScriptOptions{});

    EXPECT_TRUE(SaveScriptOptionsFile(dir, Options(100, 500, true, false)));
    {
        // Closed before the file is removed below, which Windows refuses for an open file.
        std::ifstream in(file, std::ios::binary);
        // Binary mode matters: on Windows, text mode would turn each CR LF into LF and the
        // comparison would fail.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, "rows-per-insert=100\r\nbatch=500\r\ndisable-triggers=true\r\n");
    }
    ExpectSame(LoadScriptOptionsFile(dir), Options(100, 500, true, false));

    EXPECT_FALSE(SaveScriptOptionsFile(dir, ScriptOptions{}));
    EXPECT_FALSE(fs::exists(file));
    // Nothing is left to remove this time, and that must not be an error.
    EXPECT_FALSE(SaveScriptOptionsFile(dir, ScriptOptions{}));

    // A directory under the file's name makes both calls fail. The save has to refuse it
    // explicitly, since std::filesystem::remove would delete an empty directory without an error.
    fs::create_directory(file);
    EXPECT_THROW(LoadScriptOptionsFile(dir), FileError);
    EXPECT_THROW(SaveScriptOptionsFile(dir, ScriptOptions{}), FileError);
}

}  // namespace
}  // namespace ds
