#include "MultiRowNull.h"

#include "SqlTypes.h"

namespace ds {

std::string_view MultiRowNullType(FieldKind kind, const SqlColumn& column) {
    switch (kind) {
        case FieldKind::ftDate:
            return "date";
        case FieldKind::ftTime:
            return "time";
        case FieldKind::ftDateTime: {
            // smalldatetime: 16 characters, no fraction; int converts to it.
            const bool smallDateTime = column.columnSize == 16 && column.decimalDigits == 0;
            return smallDateTime ? "" : "datetime2";
        }
        case FieldKind::ftWideString:
            return column.sqlType == sqltype::SsTimestampOffset ? "datetimeoffset" : "";
        case FieldKind::ftGuid:
            return "uniqueidentifier";
        case FieldKind::ftMemo:
            return "varchar(max)";
        case FieldKind::ftWideMemo:
            return "nvarchar(max)";
        case FieldKind::ftBlob:
            return "varbinary(max)";
        case FieldKind::ftVarBytes:
            return column.sqlType == sqltype::SsUdt ? "varbinary(max)" : "";
        default:
            return "";
    }
}

}  // namespace ds
