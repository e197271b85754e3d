#include "ScriptCheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "InsertScript.h"
#include "LineSink.h"

namespace ds::bench {

namespace {

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read " + file.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::string> CompareWithGenerator(const std::filesystem::path& file,
                                                std::string_view tableName, DataModule& dm,
                                                std::size_t expectedLines) {
    VectorLineSink lines;
    BuildInsertScript(ResolvedTable{std::string(tableName), {}}, lines, dm);
    if (lines.lines.size() != expectedLines) {
        return "the generator gave " + std::to_string(lines.lines.size()) + " lines, expected " +
               std::to_string(expectedLines);
    }
    std::string expected;
    for (const std::string& line : lines.lines) {
        expected += line;
        expected += "\r\n";
    }
    const std::string actual = ReadWholeFile(file);
    if (actual == expected) {
        return std::nullopt;
    }
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto offset = static_cast<std::size_t>(a - actual.begin());
    const auto line = static_cast<std::size_t>(std::count(actual.begin(), a, '\n')) + 1;
    return "the file (" + std::to_string(actual.size()) + " bytes) differs from the generator's " +
           "lines (" + std::to_string(expected.size()) + " bytes) at byte " +
           std::to_string(offset) + ", line " + std::to_string(line);
}

}  // namespace ds::bench
