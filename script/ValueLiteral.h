// SQL literals for the values of a result row, as the insert script writes them: forms that SQL
// Server reads back to the same value whatever its language and date settings.
#pragma once

#include <string>
#include <string_view>

#include "FieldKind.h"
#include "SqlValue.h"

namespace ds {

// Appends the literal of `value`, a value of a field of kind `kind` called `fieldName`:
// NULL; 1/0 for truth values; 0x... for binary data; unquoted digits for integers and exact
// decimals; the shortest round-trip form for floating numbers; ISO 8601 text for dates and times;
// N'...' for national text and '...' for every other kind, with "'" doubled. A variant value
// whose base type is known is written CAST(<literal of its base type> AS <base type>); one whose
// base type is unknown as a quoted text.
// Throws DatabaseError, naming the field, when the value cannot be written in its kind's form
// (a floating value that is not finite, number text that is not a number, a type that does not
// fit the kind).
void AppendValueLiteral(std::string& out, FieldKind kind, const SqlValue& value,
                        std::string_view fieldName);

// The floating-number form: the fewest digits that read back to the same value, written plain
// for exponents -3 to 15 (12.5, 1200, 0.0001) and as d[.ddd]E<exp> otherwise (1E-5, -2.5E20);
// zero, negative zero included, is 0. Throws DatabaseError for NaN and infinities.
void AppendFloatLiteral(std::string& out, double value, std::string_view fieldName);
void AppendFloatLiteral(std::string& out, float value, std::string_view fieldName);

// "'" + text with every "'" written twice + "'". Text that holds a line break is written as
// AppendLoadSafeText writes it, so that the server, sqlcmd and SSMS read back the same value.
void AppendQuotedText(std::string& out, std::string_view text);

}  // namespace ds
