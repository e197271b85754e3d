#include "VariantType.h"

namespace ds {

namespace {

const char* BaseName(VariantBase base) {
    switch (base) {
        case VariantBase::None:
            return "";
        case VariantBase::Bit:
            return "bit";
        case VariantBase::TinyInt:
            return "tinyint";
        case VariantBase::SmallInt:
            return "smallint";
        case VariantBase::Int:
            return "int";
        case VariantBase::BigInt:
            return "bigint";
        case VariantBase::Decimal:
            return "decimal";
        case VariantBase::Numeric:
            return "numeric";
        case VariantBase::Money:
            return "money";
        case VariantBase::SmallMoney:
            return "smallmoney";
        case VariantBase::Real:
            return "real";
        case VariantBase::Float:
            return "float";
        case VariantBase::Date:
            return "date";
        case VariantBase::Time:
            return "time";
        case VariantBase::DateTime:
            return "datetime";
        case VariantBase::SmallDateTime:
            return "smalldatetime";
        case VariantBase::DateTime2:
            return "datetime2";
        case VariantBase::DateTimeOffset:
            return "datetimeoffset";
        case VariantBase::Char:
            return "char";
        case VariantBase::VarChar:
            return "varchar";
        case VariantBase::NChar:
            return "nchar";
        case VariantBase::NVarChar:
            return "nvarchar";
        case VariantBase::Binary:
            return "binary";
        case VariantBase::VarBinary:
            return "varbinary";
        case VariantBase::UniqueIdentifier:
            return "uniqueidentifier";
    }
    return "";
}

}  // namespace

std::string VariantTypeName(const VariantType& type) {
    std::string name = BaseName(type.base);
    switch (type.base) {
        case VariantBase::Decimal:
        case VariantBase::Numeric:
            name += "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
            break;
        case VariantBase::Time:
        case VariantBase::DateTime2:
        case VariantBase::DateTimeOffset:
            name += "(" + std::to_string(type.scale) + ")";
            break;
        case VariantBase::Char:
        case VariantBase::VarChar:
        case VariantBase::NChar:
        case VariantBase::NVarChar:
        case VariantBase::Binary:
        case VariantBase::VarBinary:
            name += "(" + std::to_string(type.length < 1 ? 1 : type.length) + ")";
            break;
        default:
            break;
    }
    return name;
}

FieldKind VariantFieldKind(VariantBase base) {
    switch (base) {
        case VariantBase::None:
            return FieldKind::ftUnknown;
        case VariantBase::Bit:
            return FieldKind::ftBoolean;
        case VariantBase::TinyInt:
            return FieldKind::ftWord;
        case VariantBase::SmallInt:
            return FieldKind::ftSmallint;
        case VariantBase::Int:
            return FieldKind::ftInteger;
        case VariantBase::BigInt:
            return FieldKind::ftLargeint;
        case VariantBase::Decimal:
        case VariantBase::Numeric:
        case VariantBase::Money:
        case VariantBase::SmallMoney:
            return FieldKind::ftBCD;
        case VariantBase::Real:
        case VariantBase::Float:
            return FieldKind::ftFloat;
        case VariantBase::Date:
            return FieldKind::ftDate;
        case VariantBase::Time:
            return FieldKind::ftTime;
        case VariantBase::DateTime:
        case VariantBase::SmallDateTime:
        case VariantBase::DateTime2:
            return FieldKind::ftDateTime;
        case VariantBase::DateTimeOffset:
        case VariantBase::NChar:
        case VariantBase::NVarChar:
            return FieldKind::ftWideString;
        case VariantBase::Char:
            return FieldKind::ftFixedChar;
        case VariantBase::VarChar:
            return FieldKind::ftString;
        case VariantBase::Binary:
            return FieldKind::ftBytes;
        case VariantBase::VarBinary:
            return FieldKind::ftVarBytes;
        case VariantBase::UniqueIdentifier:
            return FieldKind::ftGuid;
    }
    return FieldKind::ftUnknown;
}

}  // namespace ds
