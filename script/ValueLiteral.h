// SQL literals for the values of a result row, as the insert script writes them: forms that SQL
// Server reads back to the same value whatever its language and date settings, and that every
// client loads unchanged.
#pragma once

#include <string>
#include <string_view>

#include "FieldKind.h"
#include "SqlValue.h"

namespace ds {

// How the values of one column are written, beyond the field kind.
struct LiteralForm {
    FieldKind kind = FieldKind::ftUnknown;
    // A datetimeoffset column, whose values come as the driver's text (ftWideString).
    bool dateTimeOffset = false;
    // The literal stands in a VALUES list of several rows (see AppendTextLiteral).
    bool severalRows = false;
};

// The form of the values of a result column of kind `kind` described by `column`.
LiteralForm LiteralFormOf(FieldKind kind, const SqlColumn& column);

// Appends the literal of `value`, a value of a field called `fieldName` written in `form`:
// NULL; 1/0 for truth values; 0x... for binary data; unquoted digits for integers and exact
// decimals; the shortest digits that read back to the same floating number and lie inside its
// type's range; ISO 8601 text for dates and times, a datetimeoffset's driver text included;
// text as AppendTextLiteral writes it (N'...' for national text). A variant value whose base
// type is known is written CAST(<literal of its base type> AS <base type>); one whose base type
// is unknown as a text.
// Throws DatabaseError, naming the field, when the value cannot be written in its kind's form
// (a floating value that is not finite, number text that is not a number, a datetimeoffset text
// that is none, a type that does not fit the kind).
void AppendValueLiteral(std::string& out, const LiteralForm& form, const SqlValue& value,
                        std::string_view fieldName);
// The same for a column of kind `kind` in a statement of one row.
void AppendValueLiteral(std::string& out, FieldKind kind, const SqlValue& value,
                        std::string_view fieldName);

// The floating-number form: the fewest digits that read back to the same value, written plain
// for exponents -3 to 15 (12.5, 1200, 0.0001) and as d[.ddd]E<exp> otherwise (1E-5, -2.5E20);
// zero, negative zero included, is 0. The largest finite values take the fewest digits below
// them that read back (real's 3.4028234E38, not 3.4028235E38, which lies above the largest real
// and overflows a server that checks the range before it rounds), the smallest normal ones the
// fewest above them. Throws DatabaseError for NaN and infinities.
void AppendFloatLiteral(std::string& out, double value, std::string_view fieldName);
void AppendFloatLiteral(std::string& out, float value, std::string_view fieldName);

}  // namespace ds
