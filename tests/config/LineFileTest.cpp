// The line format of the configuration and script files: how bytes split into lines, and the
// bytes that a list of lines becomes.
#include "LineFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "InputFile.h"

#include "ConfigTestSupport.h"
#include "TextHelpers.h"

namespace ds {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Lines = std::vector<std::string>;

struct ReadCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

const ReadCase ReadCases[] = {
    {"crlf", "a\r\nb\r\n", {"a", "b"}},
    {"lf alone", "a\nb\n", {"a", "b"}},
    {"cr alone", "a\rb\r", {"a", "b"}},
    {"lf cr is two breaks", "a\n\rb", {"a", "", "b"}},
    {"cr cr lf is two breaks", "a\r\r\nb", {"a", "", "b"}},
    {"no final break", "a\r\nb", {"a", "b"}},
    {"two final breaks", "a\r\n\r\n", {"a", ""}},
    {"only crlf", "\r\n", {""}},
    {"empty file", "", {}},
    {"empty line between names", "a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"leading empty lines", "\r\n\na", {"", "", "a"}},
    {"blanks and duplicates kept", " a \r\n a \r\n\t\r\n", {" a ", " a ", "\t"}},
    {"nul in the middle", std::string("a\r\nb\0c\r\nd\r\n", 11), {"a", "b"}},
    {"nul first", std::string("\0a\r\n", 4), {}},
    {"utf-8 and the separator",
     "订单\r\n" + std::string(GroupSeparator) + "\r\n",
     {"订单", std::string(GroupSeparator)}},
};

TEST(SplitLines, ReadingRules) {
    for (const ReadCase& c : ReadCases) {
        EXPECT_EQ(SplitLines(c.bytes), c.lines) << c.name;
    }
}

TEST(ReadLines, ReadsFilesByTheSameRules) {
    TempFolder folder;
    for (const ReadCase& c : ReadCases) {
        const auto file = folder / "list.ini";
        WriteBytes(file, c.bytes);
        EXPECT_EQ(ReadLines(file), c.lines) << c.name;
    }
}

TEST(ReadLines, FailsWhenTheFileCannotBeRead) {
    TempFolder folder;
    for (const auto& path : {folder / "missing.ini", folder.path()}) {
        try {
            ReadLines(path);
            ADD_FAILURE() << path << " was read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.what(), "Cannot open file " + path.string());
        }
    }
}

// A pipe without a writer or an endless device would block or never end; such files, and files
// past the size limit, are refused at once with the reason.
TEST(ReadLines, RefusesWhatIsNoRegularFileOrTooLarge) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder / "zero.ini");
    const auto large = folder / "large.ini";
    WriteBytes(large, "");
    std::filesystem::resize_file(large, MaxInputFileSize + 1);  // sparse: no disk used
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {folder / "pipe.ini", " is not a regular file"},
        {folder / "zero.ini", " is not a regular file"},
        {large, " is larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        try {
            ReadLines(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.what(), "Cannot open file " + c.path.string());
            EXPECT_EQ(error.systemReason(), c.path.string() + c.reason);
        }
    }
}

TEST(ReadInputFile, ReadsUpToTheLimit) {
    TempFolder folder;
    const auto file = folder / "list.ini";
    const std::string bytes(5000, 'x');
    WriteBytes(file, bytes);
    EXPECT_EQ(ReadInputFile(file, 5000), bytes);
    EXPECT_THROW(ReadInputFile(file, 4999), FileError);
    WriteBytes(file, "");
    EXPECT_EQ(ReadInputFile(file, 0), "");
}

TEST(WriteLines, EveryLineEndsWithCrLf) {
    struct Case {
        const char* name;
        Lines lines;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty list gives zero bytes", {}, ""},
        {"one empty entry", {""}, "\r\n"},
        {"entries as they stand", {" a ", "", "b", "b"}, " a \r\n\r\nb\r\nb\r\n"},
        {"utf-8 without byte-order mark", {"客户"}, "客户\r\n"},
    };
    TempFolder folder;
    const auto file = folder / "list.ini";
    for (const Case& c : cases) {
        WriteBytes(file, "an older and much longer content\r\n\r\n\r\n");
        WriteLines(file, c.lines);
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name;
        EXPECT_EQ(ReadLines(file), c.lines) << c.name;
    }
}

TEST(WriteLines, EntryHoldingALineBreakComesBackAsTwo) {
    TempFolder folder;
    const auto file = folder / "list.ini";
    WriteLines(file, {"a\r\nb", "c\nd"});
    EXPECT_EQ(ReadBytes(file), "a\r\nb\r\nc\nd\r\n");
    EXPECT_EQ(ReadLines(file), (Lines{"a", "b", "c", "d"}));
}

}  // namespace
}  // namespace ds
