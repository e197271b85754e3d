// Standard output as the script's destination: lines given one by one and stored lines taken
// whole from their file arrive in order, through a pipe and into a file.
#include "StdoutLineSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "PosixFile.h"

namespace ds::cli {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines stored as a block of a script waits in its file: "stored N" lines, the file holding a
// few bytes before them.
struct StoredFile {
    explicit StoredFile(const std::filesystem::path& file) {
        {
            std::ofstream out(file, std::ios::binary);
            out << "xx";
            for (int i = 0; i < 20000; ++i) {
                bytes += "stored " + std::to_string(i) + "\r\n";
            }
            out << bytes;
        }
        fd = UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        lines.fd = fd.get();
        lines.offset = 2;
        lines.size = bytes.size();
        lines.replay = [](LineSink&) { ADD_FAILURE() << "replayed line by line"; };
    }
    std::string bytes;
    UniqueFd fd;
    StoredLines lines;
};

void WriteScript(StdoutLineSink& out, const StoredLines& stored) {
    out.append("before");
    out.appendStored(stored);
    out.append("between");
    out.appendStored(stored);
    out.append("after");
    out.flush();
}

TEST(StdoutLineSink, StoredLinesGoOutWholeInTheirPlace) {
    const std::filesystem::path folder = ::testing::TempDir();
    const StoredFile stored(folder / "stdout-stored");
    const std::string expected =
        "before\r\n" + stored.bytes + "between\r\n" + stored.bytes + "after\r\n";
    {
        SCOPED_TRACE("a pipe");
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        std::string got;
        std::thread reader([&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
        });
        {
            StdoutLineSink out({}, ends[1]);
            WriteScript(out, stored.lines);
        }
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        EXPECT_TRUE(got == expected);
    }
    for (const int appending : {0, O_APPEND}) {
        SCOPED_TRACE(appending != 0 ? "a file opened for appending" : "a file");
        const std::filesystem::path file = folder / "stdout-file";
        const UniqueFd fd(
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | appending | O_CLOEXEC, 0600));
        StdoutLineSink out({}, fd.get());
        WriteScript(out, stored.lines);
        EXPECT_TRUE(ReadAll(file) == expected);
        std::filesystem::remove(file);
    }
    std::filesystem::remove(folder / "stdout-stored");
}

}  // namespace
}  // namespace ds::cli
