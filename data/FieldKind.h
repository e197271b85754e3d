// Field kinds: the type the data module gives each result column, derived from the driver's
// SQL type code.
#pragma once

#include <optional>
#include <string_view>

#include "SqlValue.h"

namespace ds {

enum class FieldKind {
    ftUnknown,  // parameters whose type was not set
    ftSmallint,
    ftInteger,
    ftWord,
    ftAutoInc,
    ftLargeint,
    ftBCD,
    ftFloat,
    ftBoolean,
    ftBytes,
    ftVarBytes,
    ftBlob,
    ftString,
    ftFixedChar,
    ftWideString,
    ftMemo,
    ftWideMemo,
    ftDateTime,
    ftDate,
    ftTime,
    ftGuid,
    ftVariant,
    ftIDispatch,
    ftInterface,
    ftDataSet,
};

// The field kind of a result column, or nullopt when the column gets no field.
std::optional<FieldKind> FieldKindOf(const SqlColumn& column);

std::string_view FieldKindName(FieldKind kind);

}  // namespace ds
