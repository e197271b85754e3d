// A database of values that are hard to load exactly, for the tests that load scripts as users
// do: text lines that clients take as their commands (GO, go 5, :r x, !! ls, EXIT, $(var)),
// backslashes before LF and CR LF, lone CRs, NUL and other control characters, runs of them,
// texts of 9,000 characters with line breaks in every text type and texts at the 8,000-byte and
// 4,000-character limits of a join, characters outside ASCII in varchar, sql_variant values of
// every base type, dates and times at years 1, 999, 1000 and 9999 with fractions of every length
// and offsets from -14:00 to +14:00, and real and float values at the ends of their ranges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ds {

// The fixture text: the login `user` with `password`, and database "Hard" with the tables
// Texts, Variants, Temporal and Floats, each with an identity column Id.
std::string HardValuesFixture(std::string_view user = "sa", std::string_view password = "pw");

// The names of the tables of HardValuesFixture.
std::vector<std::string> HardValuesTables();

}  // namespace ds
