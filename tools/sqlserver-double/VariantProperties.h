// SQL_VARIANT_PROPERTY as SQL Server answers it, for the all-rows query of a table with
// sql_variant columns. Internal to the test double.
#pragma once

#include <string>
#include <vector>

#include "FixtureModel.h"
#include "ServerDouble.h"

namespace ds {

// What SQL_VARIANT_PROPERTY gives for a value of base type `type`: BaseType as SQL Server names
// it ("decimal", "nvarchar", ...), Precision and Scale as its documentation lists them (datetime
// 23 and 3, datetime2(s) 19 or s + 20 and s, float 53, ...; 0 where it lists none), and MaxLength,
// the type's length in bytes (twice the characters of nchar and nvarchar, the storage size of the
// fixed types: int 4, decimal(p) 5 to 17, time(s) 3 to 5, ...).
struct VariantPropertyValues {
    std::string baseType;
    int precision = 0;
    int scale = 0;
    int maxLength = 0;
};
VariantPropertyValues VariantPropertiesOf(const VariantType& type);

// `result`, the rows of `table`, with the four properties (BaseType as sysname, Precision, Scale
// and MaxLength as int, each column without a name) of each column of `columns` after its
// columns, in that order; NULL for a NULL value. A column that is not sql_variant is converted to
// it, as SQL Server converts the argument. Throws DatabaseError: 207 for an unknown column, 206 for
// one of a type that sql_variant cannot hold (the max types, text, xml, ...).
QueryResult WithVariantProperties(QueryResult result, const FixtureTable& table,
                                  const std::vector<std::string>& columns);

}  // namespace ds
