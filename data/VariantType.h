// The base types of sql_variant values: their SQL Server names and the field kinds that columns
// of those types get, so that a variant value can be written as its base type's literal.
#pragma once

#include <string>

#include "FieldKind.h"
#include "SqlValue.h"

namespace ds {

// The type as SQL Server declares it: "int", "decimal(18,4)", "nvarchar(3)", "datetime2(7)".
// A length below 1 is written as 1, the shortest that SQL Server declares. Empty for None.
std::string VariantTypeName(const VariantType& type);

// The field kind that a column of base type `base` gets (ftUnknown for None).
FieldKind VariantFieldKind(VariantBase base);

}  // namespace ds
