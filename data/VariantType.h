// The base types of sql_variant values: their SQL Server names, the field kinds that columns
// of those types get, the type that the server tells for a value, and the value read from a
// driver's text, so that a variant value can be written as its base type's literal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "FieldKind.h"
#include "SqlValue.h"

namespace ds {

// The type as SQL Server declares it: "int", "decimal(18,4)", "nvarchar(3)", "datetime2(7)".
// A length below 1 is written as 1, the shortest that SQL Server declares. Empty for None.
std::string VariantTypeName(const VariantType& type);

// The field kind that a column of base type `base` gets (ftUnknown for None).
FieldKind VariantFieldKind(VariantBase base);

// The base type that SQL_VARIANT_PROPERTY tells for a value: the name of its BaseType (letter
// case ignored), its Precision and Scale, and its MaxLength in bytes (twice the characters of
// nchar and nvarchar). Nullopt for a name that is no base type or properties out of its range.
std::optional<VariantType> VariantTypeFromProperties(std::string_view baseType, int precision,
                                                     int scale, int maxLength);

// Makes `value`, a variant value that a driver gave as text (FreeTDS cannot tell a value's base
// type and gives every variant as the text of its value), the value of base type `base`, as a
// column of that type gives it: integers and truth values as integers, real and float as binary
// floating numbers, dates and times parsed (years of one to four digits), binary data from its
// hexadecimal digits, GUIDs parsed; exact decimals, text and datetimeoffset stay text, checked.
// A value that is not text is left as it is. Returns false for text the base type cannot hold.
bool ReadVariantText(VariantBase base, SqlValue& value);

}  // namespace ds
