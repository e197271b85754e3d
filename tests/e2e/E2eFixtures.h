// The fixtures of the end-to-end tests, as JSON texts for the test double's loader.
#pragma once

#include <string>

namespace ds::e2e {

// Login sa / "pw;=x" (a password the connection string must quote) and database "Types" with a
// table of every column type the server sends, under a name that needs brackets: a row of
// ordinary values, a row of nulls, a row of edge values (limits, empty texts, long texts and
// binaries beyond one packet and one PLP chunk). Also an empty table and a table without
// identity column.
std::string EveryTypeFixture();

// Database "Keys": chains (C -> B -> A), a diamond (D -> B, D -> E, B -> A, E -> A), a two-table
// cycle (X <-> Y), a self-reference (S -> S, S -> A) and a key of two columns (M -> N).
std::string KeysFixture();

inline constexpr const char* FixtureUser = "sa";
inline constexpr const char* FixturePassword = "pw;=x";

}  // namespace ds::e2e
