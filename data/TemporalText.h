// Dates and times as drivers give them in text, read back into values, and the ISO 8601 form of a
// datetimeoffset. Drivers differ in their text: FreeTDS writes the year without leading zeros
// ("1-01-01 00:00:00.0000000 +00:00"), Microsoft's drivers with four digits.
#pragma once

#include <string>
#include <string_view>

#include "SqlValue.h"

namespace ds {

// A datetimeoffset: the local date and time, and the offset from UTC in minutes.
struct SqlTimestampOffset {
    SqlTimestamp local;
    int offsetMinutes = 0;
};

// "HH:MM:SS" with an optional fraction of up to nine digits (more only when the extra ones are
// zeros). Returns false for anything else.
bool ParseTimeText(std::string_view text, SqlTime& time);

// "Y-M-D": a year of one to four digits, a month and a day of one or two, of a date that exists
// (years 1 to 9999). Returns false for anything else.
bool ParseDateText(std::string_view text, SqlDate& date);

// A date as ParseDateText reads it, then a blank or "T", then a time as ParseTimeText reads it.
bool ParseTimestampText(std::string_view text, SqlTimestamp& timestamp);

// A timestamp as ParseTimestampText reads it, then optional blanks and the offset "+hh:mm" or
// "-hh:mm" (at most 14:00), or "Z" for UTC.
bool ParseTimestampOffsetText(std::string_view text, SqlTimestampOffset& value);

// "YYYY-MM-DDThh:mm:ss", then "." and the fraction's digits without trailing zeros when it is not
// zero, then the offset "+hh:mm" or "-hh:mm": the form that SQL Server reads the same way under
// every language and DATEFORMAT setting.
void AppendTimestampOffset(std::string& out, const SqlTimestampOffset& value);

}  // namespace ds
