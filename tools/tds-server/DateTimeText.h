// Reading dates and times written as text, for sources that hand them over that way.
#pragma once

#include <optional>
#include <string_view>

#include "SqlValue.h"

namespace ds::tds {

struct DateTimeText {
    SqlTimestamp timestamp;
    std::optional<int> offsetMinutes;  // "+08:00" gives 480
};

// Reads "YYYY-MM-DD", "hh:mm:ss[.fraction]", or both separated by a blank or "T", optionally
// followed by a blank and an offset "+hh:mm" / "-hh:mm" (or "Z"). The fraction has 1 to 9 digits.
std::optional<DateTimeText> ParseDateTimeText(std::string_view text);

}  // namespace ds::tds
