#include "WireType.h"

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

}  // namespace ds::tds
