#include "VariantProperties.h"

#include <optional>

#include "SqlErrors.h"
#include "SqlNames.h"

namespace ds {

namespace {

int DecimalBytes(int precision) {
    return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

int TimeBytes(int scale) {
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

// The digits that a time of `scale` fraction digits shows: hh:mm:ss, then the point and the
// fraction.
int TimePrecision(int scale) {
    return scale == 0 ? 8 : 9 + scale;
}

class PropertyRows final : public RowSource {
public:
    PropertyRows(std::unique_ptr<RowSource> rows, std::size_t width,
                 std::vector<std::size_t> positions, std::vector<std::optional<VariantType>> types)
        : rows_(std::move(rows)),
          width_(width),
          positions_(std::move(positions)),
          types_(std::move(types)) {}

    bool next(std::vector<SqlValue>& row) override {
        if (!rows_->next(row)) {
            return false;
        }
        row.resize(width_ + 4 * positions_.size());
        for (std::size_t k = 0; k < positions_.size(); ++k) {
            const SqlValue& value = row[positions_[k]];
            SqlValue* properties = &row[width_ + 4 * k];
            for (int i = 0; i < 4; ++i) {
                properties[i] = SqlValue{};
            }
            if (value.isNull()) {
                continue;
            }
            const VariantPropertyValues told =
                VariantPropertiesOf(types_[k] ? *types_[k] : value.variant);
            properties[0].setText(ValueType::Text, told.baseType);
            properties[1].setInteger(told.precision);
            properties[2].setInteger(told.scale);
            properties[3].setInteger(told.maxLength);
        }
        return true;
    }

private:
    std::unique_ptr<RowSource> rows_;
    std::size_t width_;
    std::vector<std::size_t> positions_;
    // The type of a column that is not sql_variant, converted to it; nullopt for a variant.
    std::vector<std::optional<VariantType>> types_;
};

}  // namespace

VariantPropertyValues VariantPropertiesOf(const VariantType& type) {
    const ColumnType column = VariantColumnType(type);
    VariantPropertyValues v;
    const std::string declared = column.declaration();
    v.baseType = declared.substr(0, declared.find('('));
    switch (type.base) {
        case VariantBase::Bit:
            v = {v.baseType, 1, 0, 1};
            break;
        case VariantBase::TinyInt:
            v = {v.baseType, 3, 0, 1};
            break;
        case VariantBase::SmallInt:
            v = {v.baseType, 5, 0, 2};
            break;
        case VariantBase::Int:
            v = {v.baseType, 10, 0, 4};
            break;
        case VariantBase::BigInt:
            v = {v.baseType, 19, 0, 8};
            break;
        case VariantBase::Decimal:
        case VariantBase::Numeric:
            v = {v.baseType, type.precision, type.scale, DecimalBytes(type.precision)};
            break;
        case VariantBase::Money:
            v = {v.baseType, 19, 4, 8};
            break;
        case VariantBase::SmallMoney:
            v = {v.baseType, 10, 4, 4};
            break;
        case VariantBase::Real:
            v = {v.baseType, 24, 0, 4};
            break;
        case VariantBase::Float:
            v = {v.baseType, 53, 0, 8};
            break;
        case VariantBase::Date:
            v = {v.baseType, 10, 0, 3};
            break;
        case VariantBase::Time:
            v = {v.baseType, TimePrecision(type.scale), type.scale, TimeBytes(type.scale)};
            break;
        case VariantBase::DateTime:
            v = {v.baseType, 23, 3, 8};
            break;
        case VariantBase::SmallDateTime:
            v = {v.baseType, 16, 0, 4};
            break;
        case VariantBase::DateTime2:
            v = {v.baseType, 11 + TimePrecision(type.scale), type.scale, 3 + TimeBytes(type.scale)};
            break;
        case VariantBase::DateTimeOffset:
            v = {v.baseType, 18 + TimePrecision(type.scale), type.scale, 5 + TimeBytes(type.scale)};
            break;
        case VariantBase::Char:
        case VariantBase::VarChar:
        case VariantBase::Binary:
        case VariantBase::VarBinary:
            v = {v.baseType, 0, 0, type.length};
            break;
        case VariantBase::NChar:
        case VariantBase::NVarChar:
            v = {v.baseType, 0, 0, 2 * type.length};
            break;
        case VariantBase::UniqueIdentifier:
            v = {v.baseType, 0, 0, 16};
            break;
        case VariantBase::None:
            break;
    }
    return v;
}

QueryResult WithVariantProperties(QueryResult result, const FixtureTable& table,
                                  const std::vector<std::string>& columns) {
    const std::size_t width = result.columns.size();
    std::vector<std::size_t> positions;
    std::vector<std::optional<VariantType>> types;
    const ColumnType sysname = ParseColumnType("sysname");
    const ColumnType integer = ParseColumnType("int");
    for (const std::string& name : columns) {
        std::optional<std::size_t> position;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if (SqlNamesEqual(table.columns[c].name, name)) {
                position = c;
            }
        }
        if (!position) {
            throw InvalidColumnName(name);
        }
        const ColumnType& type = table.columns[*position].type;
        std::optional<VariantType> fixed;
        if (type.base != BaseType::SqlVariant) {
            fixed = type.variantType();
            if (!fixed) {
                throw OperandTypeClash(type.declaration(), "sql_variant");
            }
        }
        positions.push_back(*position);
        types.push_back(fixed);
        for (const ColumnType* property : {&sysname, &integer, &integer, &integer}) {
            result.columns.push_back(property->describe());
            result.types.push_back(*property);
        }
    }
    result.rows = std::make_unique<PropertyRows>(std::move(result.rows), width,
                                                 std::move(positions), std::move(types));
    return result;
}

}  // namespace ds
