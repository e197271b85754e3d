// Reads a server fixture from JSON (the format is described in README.md).
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "FixtureModel.h"

namespace ds {

// Each throws FixtureError naming the place of the fault ("databases[0].tables[1].rows[2][0]:
// ...") for malformed JSON, unknown keys, unknown types, wrong row widths and bad values.
ServerFixture ParseServerFixture(const nlohmann::json& json);
ServerFixture ParseServerFixtureText(std::string_view jsonText);
ServerFixture ReadServerFixture(const std::filesystem::path& file);

}  // namespace ds
