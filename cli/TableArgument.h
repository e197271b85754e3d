// How the command line names a table, in table arguments and in --where TABLE=CONDITION alike:
// the name as the window lists it, or in brackets as SQL writes it ("[Order Lines]", "]]"
// standing for "]"), blanks around the brackets ignored. A bare name is taken as it stands; its
// letter case and trailing blanks are matched later as the server ignores them. One function
// reads both places, so that they always agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ds::cli {

struct TableNameRead {
    std::string name;     // the bare name
    std::size_t end = 0;  // where the text after the name begins
    std::string problem;  // why the text names no table; empty when it does
};

// Reads the table name that `text` begins with. A name in brackets runs to its closing "]"
// (blanks after it skipped; then the text must end or hold `stop`); a bare name runs to the
// first `stop` or to the end. Without `stop` the name must take the whole text.
TableNameRead ReadTableName(std::string_view text, std::optional<char> stop = std::nullopt);

}  // namespace ds::cli
