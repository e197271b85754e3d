// What the foreign-key walks of one command remember: the tables whose walk has completed
// without failure, per direction, so that no table is queried twice in one command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ds {

enum class WalkDirection {
    Referenced,   // up the foreign keys: the tables a table references
    Referencing,  // down the foreign keys: the tables that reference a table
};

// Names are compared as the server compares them, letter case and trailing blanks ignored
// (SameTableName). One memory serves one command: share it
// only across walks whose starting tables the caller appends to the list right after each walk,
// as the order-list commands do; the walks rely on that to skip a remembered table safely.
class WalkMemory {
public:
    bool completed(WalkDirection direction, std::string_view table) const;
    void markCompleted(WalkDirection direction, std::string_view table);

    // A position in the record of completions, and forgetting every completion recorded after it
    // (the walks use it when a failure makes those completions unsafe to rely on).
    std::size_t mark(WalkDirection direction) const;
    void forgetSince(WalkDirection direction, std::size_t mark);

private:
    struct Completions {
        // Case-folded name -> the names remembered under it (usually one).
        std::unordered_map<std::string, std::vector<std::string>> byKey;
        // Every remembered name, in the order of completion.
        std::vector<std::string> order;
    };

    Completions& of(WalkDirection direction);
    const Completions& of(WalkDirection direction) const;

    Completions referenced_;
    Completions referencing_;
};

}  // namespace ds
