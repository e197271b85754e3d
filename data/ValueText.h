// Text forms of engine values, shared by the data module and the script writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "SqlValue.h"

namespace ds {

// "YYYY-MM-DD".
void AppendDate(std::string& out, const SqlDate& date);
// "HH:MM:SS", then "." and the fraction's digits without trailing zeros when it is not zero.
void AppendTime(std::string& out, const SqlTime& time);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
void AppendGuid(std::string& out, const SqlGuid& guid);
// The value of a hexadecimal digit, either letter case; -1 for any other character.
int HexDigit(char c);
// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces, either letter case;
// nullopt for anything else.
std::optional<SqlGuid> ParseGuid(std::string_view text);
// Shortest text that reads back to the same double (or single), as std::to_chars gives it.
void AppendShortest(std::string& out, double value);
void AppendShortest(std::string& out, float value);
// Normalises exact decimal text: a missing leading zero is added (".5" -> "0.5"), trailing
// fraction zeros and a bare point are dropped, "-0" becomes "0". Returns false when `text` is
// not a decimal number (digits with at most one point and an optional sign).
bool AppendNormalizedDecimal(std::string& out, std::string_view text);

}  // namespace ds
