#include "OdbcTypeMap.h"

#include "SqlTypes.h"

namespace ds {

OdbcReadKind ReadKindOf(int sqlType) {
    using namespace sqltype;
    switch (sqlType) {
        case SmallInt:
        case Integer:
        case BigInt:
        case TinyInt:
            return OdbcReadKind::Integer;
        case Bit:
            return OdbcReadKind::Bit;
        case Numeric:
        case Decimal:
            return OdbcReadKind::Decimal;
        case Real:
            return OdbcReadKind::Single;
        case Float:
        case Double:
            return OdbcReadKind::Double;
        case Binary:
        case VarBinary:
        case LongVarBinary:
        case SsUdt:
            return OdbcReadKind::Bytes;
        case TypeDate:
            return OdbcReadKind::Date;
        case TypeTime:
        case SsTime2:
            return OdbcReadKind::Time;
        case TypeTimestamp:
            return OdbcReadKind::Timestamp;
        case Guid:
            return OdbcReadKind::Guid;
        case SsVariant:
            return OdbcReadKind::Variant;
        default:
            // Char, VarChar, LongVarChar, WChar, WVarChar, WLongVarChar, SsXml,
            // SsTimestampOffset and anything else.
            return OdbcReadKind::Text;
    }
}

}  // namespace ds
