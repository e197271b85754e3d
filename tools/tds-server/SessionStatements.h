// The few statements that client libraries send on their own when they connect. The server
// answers them itself; every other text goes to the backend.
#pragma once

#include <optional>
#include <string_view>

#include "Backend.h"

namespace ds::tds {

// The answer to one of these statements, or nullopt for any other text:
//   SET TEXTSIZE n    (no result; FreeTDS sends it after login when its "text size" is set)
// Letter case and blanks around the words do not matter.
std::optional<StatementResult> AnswerSessionStatement(std::string_view text);

}  // namespace ds::tds
