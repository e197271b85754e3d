// The benchmark's check that the exported file holds exactly what the generator makes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "DataModule.h"

namespace ds::bench {

// Builds the block of `tableName` with BuildInsertScript into a list of lines, joins them with
// CR LF after each line, and compares that with the bytes of `file`. Returns nullopt when they
// are identical and there are `expectedLines` lines, else a description of the first difference.
std::optional<std::string> CompareWithGenerator(const std::filesystem::path& file,
                                                std::string_view tableName, DataModule& dm,
                                                std::size_t expectedLines);

}  // namespace ds::bench
