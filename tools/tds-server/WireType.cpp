#include "WireType.h"

#include <stdexcept>
#include <string_view>

namespace ds::tds {

namespace {

struct NameEntry {
    std::string_view name;
    SqlServerType type;
};

constexpr NameEntry Names[] = {
    {"tinyint", SqlServerType::TinyInt},
    {"smallint", SqlServerType::SmallInt},
    {"int", SqlServerType::Int},
    {"bigint", SqlServerType::BigInt},
    {"bit", SqlServerType::Bit},
    {"decimal", SqlServerType::Decimal},
    {"numeric", SqlServerType::Numeric},
    {"money", SqlServerType::Money},
    {"smallmoney", SqlServerType::SmallMoney},
    {"real", SqlServerType::Real},
    {"float", SqlServerType::Float},
    {"char", SqlServerType::Char},
    {"varchar", SqlServerType::VarChar},
    {"text", SqlServerType::Text},
    {"nchar", SqlServerType::NChar},
    {"nvarchar", SqlServerType::NVarChar},
    {"ntext", SqlServerType::NText},
    {"binary", SqlServerType::Binary},
    {"varbinary", SqlServerType::VarBinary},
    {"image", SqlServerType::Image},
    {"timestamp", SqlServerType::Timestamp},
    {"rowversion", SqlServerType::Timestamp},
    {"uniqueidentifier", SqlServerType::UniqueIdentifier},
    {"date", SqlServerType::Date},
    {"time", SqlServerType::Time},
    {"datetime", SqlServerType::DateTime},
    {"smalldatetime", SqlServerType::SmallDateTime},
    {"datetime2", SqlServerType::DateTime2},
    {"datetimeoffset", SqlServerType::DateTimeOffset},
    {"xml", SqlServerType::Xml},
    {"sql_variant", SqlServerType::SqlVariant},
    {"hierarchyid", SqlServerType::HierarchyId},
    {"geometry", SqlServerType::Geometry},
    {"geography", SqlServerType::Geography},
};

struct VariantEntry {
    VariantBase base;
    SqlServerType type;
};

constexpr VariantEntry VariantTypes[] = {
    {VariantBase::Bit, SqlServerType::Bit},
    {VariantBase::TinyInt, SqlServerType::TinyInt},
    {VariantBase::SmallInt, SqlServerType::SmallInt},
    {VariantBase::Int, SqlServerType::Int},
    {VariantBase::BigInt, SqlServerType::BigInt},
    {VariantBase::Decimal, SqlServerType::Decimal},
    {VariantBase::Numeric, SqlServerType::Numeric},
    {VariantBase::Money, SqlServerType::Money},
    {VariantBase::SmallMoney, SqlServerType::SmallMoney},
    {VariantBase::Real, SqlServerType::Real},
    {VariantBase::Float, SqlServerType::Float},
    {VariantBase::Date, SqlServerType::Date},
    {VariantBase::Time, SqlServerType::Time},
    {VariantBase::DateTime, SqlServerType::DateTime},
    {VariantBase::SmallDateTime, SqlServerType::SmallDateTime},
    {VariantBase::DateTime2, SqlServerType::DateTime2},
    {VariantBase::DateTimeOffset, SqlServerType::DateTimeOffset},
    {VariantBase::Char, SqlServerType::Char},
    {VariantBase::VarChar, SqlServerType::VarChar},
    {VariantBase::NChar, SqlServerType::NChar},
    {VariantBase::NVarChar, SqlServerType::NVarChar},
    {VariantBase::Binary, SqlServerType::Binary},
    {VariantBase::VarBinary, SqlServerType::VarBinary},
    {VariantBase::UniqueIdentifier, SqlServerType::UniqueIdentifier},
};

}  // namespace

std::string WireTypeName(const WireType& type) {
    std::string name = "?";
    for (const NameEntry& e : Names) {
        if (e.type == type.type) {
            name = e.name;
            break;
        }
    }
    switch (type.type) {
        case SqlServerType::Decimal:
        case SqlServerType::Numeric:
            return name + "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) +
                   ")";
        case SqlServerType::Char:
        case SqlServerType::VarChar:
        case SqlServerType::NChar:
        case SqlServerType::NVarChar:
        case SqlServerType::Binary:
        case SqlServerType::VarBinary:
            return name + "(" + (type.isMax() ? std::string("max") : std::to_string(type.length)) +
                   ")";
        case SqlServerType::Time:
        case SqlServerType::DateTime2:
        case SqlServerType::DateTimeOffset:
            return name + "(" + std::to_string(type.scale) + ")";
        default:
            return name;
    }
}

WireType VariantWireType(const VariantType& type) {
    for (const VariantEntry& e : VariantTypes) {
        if (e.base == type.base) {
            return WireType{e.type, type.length < 1 ? 1 : type.length, type.precision, type.scale};
        }
    }
    throw std::invalid_argument("a variant value without its base type");
}

bool IsClrType(SqlServerType type) {
    return type == SqlServerType::HierarchyId || type == SqlServerType::Geometry ||
           type == SqlServerType::Geography;
}

}  // namespace ds::tds
