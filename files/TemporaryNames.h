// The names of the temporary files beside a file being replaced: "." + target name +
// ".datascript-" + 12 hexadecimal digits + ".tmp". A fresh name each time; a leftover is known
// by its name.
#pragma once

#include <string>
#include <string_view>

namespace ds::replacement {

// "." + `targetName` (at most 200 bytes of it, to stay within the name limit) + ".datascript-".
std::string TemporaryPrefix(std::string_view targetName);

// `prefix` + 12 random hexadecimal digits + ".tmp".
std::string TemporaryName(std::string_view prefix);

// Whether `name` is a name that TemporaryName gives for `prefix`.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

}  // namespace ds::replacement
