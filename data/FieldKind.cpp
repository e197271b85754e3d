/*
 * Maps the driver's description of a result column to a field kind, and a kind to its name. Both
 * functions are switches without state, so calls do not depend on one another. The SQL type code
 * alone decides the kind, except that the auto-increment flag matters for Integer, and size and
 * digits matter for exact decimals. Some kinds, such as ftDataSet, have a name here but never come
 * out of the mapping.
 */
#include "FieldKind.h"

#include "SqlTypes.h"

namespace ds {

std::optional<FieldKind> FieldKindOf(const SqlColumn& column) {
    using namespace sqltype;
    switch (column.sqlType) {
        case SmallInt:
            return FieldKind::ftSmallint;
        case TinyInt:
            return FieldKind::ftWord;
        case Integer:
            // Only this case looks at the auto-increment flag: an auto-incrementing BigInt still
            // gives ftLargeint.
            return column.autoIncrement ? FieldKind::ftAutoInc : FieldKind::ftInteger;
        case BigInt:
            return FieldKind::ftLargeint;
        case Numeric:
        case Decimal:
            // Nine digits without a fraction (at most 999,999,999) fit a signed 32-bit integer;
            // ten may not. So size 9 with 0 digits gives ftInteger, while size 10 with 0 digits,
            // or size 5 with 2, gives ftBCD.
            return column.decimalDigits == 0 && column.columnSize < 10 ? FieldKind::ftInteger
                                                                       : FieldKind::ftBCD;
        case Real:
        case Float:
        case Double:
            return FieldKind::ftFloat;
        case Bit:
            return FieldKind::ftBoolean;
        case Binary:
            return FieldKind::ftBytes;
        case VarBinary:
        case SsUdt:
            return FieldKind::ftVarBytes;
        case LongVarBinary:
            return FieldKind::ftBlob;
        case Char:
            return FieldKind::ftFixedChar;
        case VarChar:
            return FieldKind::ftString;
        case LongVarChar:
            return FieldKind::ftMemo;
        case WChar:
        case WVarChar:
        // The date and time kinds have none that carries an offset, so this type is grouped with
        // wide text.
        case SsTimestampOffset:
            return FieldKind::ftWideString;
        case WLongVarChar:
        case SsXml:
            return FieldKind::ftWideMemo;
        case TypeTimestamp:
            return FieldKind::ftDateTime;
        case TypeDate:
            return FieldKind::ftDate;
        case TypeTime:
        case SsTime2:
            return FieldKind::ftTime;
        case Guid:
            return FieldKind::ftGuid;
        case SsVariant:
            return FieldKind::ftVariant;
        // A type code not listed above yields no kind, which callers must tell apart from
        // ftUnknown.
        default:
            return std::nullopt;
    }
}

// The views refer to string literals, so they stay valid for the whole run.
std::string_view FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::ftUnknown:
            return "ftUnknown";
        case FieldKind::ftSmallint:
            return "ftSmallint";
        case FieldKind::ftInteger:
            return "ftInteger";
        case FieldKind::ftWord:
            return "ftWord";
        case FieldKind::ftAutoInc:
            return "ftAutoInc";
        case FieldKind::ftLargeint:
            return "ftLargeint";
        case FieldKind::ftBCD:
            return "ftBCD";
        case FieldKind::ftFloat:
            return "ftFloat";
        case FieldKind::ftBoolean:
            return "ftBoolean";
        case FieldKind::ftBytes:
            return "ftBytes";
        case FieldKind::ftVarBytes:
            return "ftVarBytes";
        case FieldKind::ftBlob:
            return "ftBlob";
        case FieldKind::ftString:
            return "ftString";
        case FieldKind::ftFixedChar:
            return "ftFixedChar";
        case FieldKind::ftWideString:
            return "ftWideString";
        case FieldKind::ftMemo:
            return "ftMemo";
        case FieldKind::ftWideMemo:
            return "ftWideMemo";
        case FieldKind::ftDateTime:
            return "ftDateTime";
        case FieldKind::ftDate:
            return "ftDate";
        case FieldKind::ftTime:
            return "ftTime";
        case FieldKind::ftGuid:
            return "ftGuid";
        case FieldKind::ftVariant:
            return "ftVariant";
        case FieldKind::ftIDispatch:
            return "ftIDispatch";
        case FieldKind::ftInterface:
            return "ftInterface";
        case FieldKind::ftDataSet:
            return "ftDataSet";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so
    // compilers can warn when a new kind lacks its name.
    return "ftUnknown";
}

}  // namespace ds
