// Finds the ":Name" parameters of a command text and turns them into "?" markers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ds {

struct ParsedCommand {
    std::string text;                // the text with every parameter replaced by "?"
    std::vector<std::string> names;  // parameter names in order of appearance
};

// A parameter is ":" followed by a name (letters, digits, "_"), outside '...' and "..." literals
// and [...] identifiers (in which a doubled closing quote or bracket stays inside). "::" outside
// them stands for one ":" and starts no parameter.
ParsedCommand ParseParameters(std::string_view text);

}  // namespace ds
