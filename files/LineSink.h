// Where generated script lines go: a list in memory, or a file written as they come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ds {

class LineSink {
public:
    virtual ~LineSink() = default;
    // Appends one line (without its line break). Throws on a write failure.
    virtual void append(std::string_view line) = 0;
};

class VectorLineSink final : public LineSink {
public:
    void append(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

}  // namespace ds
