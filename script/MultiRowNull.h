// Typed NULLs for INSERT statements of several rows.
//
// SQL Server gives each column of a multi-row VALUES list one type, derived as for UNION ALL: the
// type of highest precedence among the column's values. A bare NULL has the type int, so a column
// that is NULL in every row of such a statement is int, and int does not convert implicitly to
// date, time, datetime2, datetimeoffset, uniqueidentifier, xml, text, ntext, image or the CLR
// types: the statement fails with "Operand type clash". A NULL of such a column is therefore
// written with a type, CAST(NULL AS <type>), in statements of more than one row. A single row's
// NULL converts to any column type, so one-row statements keep a bare NULL.
#pragma once

#include <string_view>

#include "FieldKind.h"
#include "SqlValue.h"

namespace ds {

// The type of a NULL of `column` (of field kind `kind`) in a VALUES list of several rows, or ""
// where a bare NULL converts to the column's type. The type converts implicitly to the column's
// own type and holds every literal the other rows give that column unchanged, so that the
// list's type for the column changes no other row's value:
// - date for dates; time, datetime2 and datetimeoffset at their default precision of 7 digits,
//   which holds every fraction a column of fewer digits gives. A datetime2(3) column is described
//   as a datetime is, so both get datetime2; datetime2 converts to datetime, rounding to its 1/300
//   second exactly as the literal itself would. smalldatetime keeps a bare NULL;
// - uniqueidentifier;
// - varchar(max) for long text (text), nvarchar(max) for long national text and xml (ntext,
//   xml): the quoted literals of such columns are varchar or nvarchar, which these hold whole;
// - varbinary(max) for long binary (image) and the CLR types (hierarchyid, geometry, geography),
//   whose values are written as binary literals: a driver names no CLR type, varbinary converts
//   to each as a single row's literal does, and max keeps values of more than 8000 bytes whole.
std::string_view MultiRowNullType(FieldKind kind, const SqlColumn& column);

}  // namespace ds
