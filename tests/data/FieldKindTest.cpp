#include "FieldKind.h"

#include <gtest/gtest.h>

#include "SqlTypes.h"

namespace ds {
namespace {

TEST(FieldKindOf, DriverTypesMapToFieldKinds) {
    using namespace sqltype;
    struct Case {
        SqlColumn column;
        std::optional<FieldKind> kind;
    };
    auto col = [](int type, std::int64_t size = 0, int scale = 0, bool identity = false) {
        return SqlColumn{"c", type, size, scale, identity};
    };
    const Case cases[] = {
        {col(SmallInt), FieldKind::ftSmallint},
        {col(TinyInt), FieldKind::ftWord},
        {col(Integer), FieldKind::ftInteger},
        {col(Integer, 10, 0, true), FieldKind::ftAutoInc},
        {col(BigInt, 19, 0, true), FieldKind::ftLargeint},
        {col(Numeric, 9, 0), FieldKind::ftInteger},
        {col(Numeric, 10, 0), FieldKind::ftBCD},
        {col(Decimal, 9, 2), FieldKind::ftBCD},
        {col(Decimal, 19, 4), FieldKind::ftBCD},  // money
        {col(Real), FieldKind::ftFloat},
        {col(Float), FieldKind::ftFloat},
        {col(Double), FieldKind::ftFloat},
        {col(Bit), FieldKind::ftBoolean},
        {col(Binary, 8), FieldKind::ftBytes},
        {col(VarBinary), FieldKind::ftVarBytes},
        {col(SsUdt), FieldKind::ftVarBytes},
        {col(LongVarBinary), FieldKind::ftBlob},
        {col(Char, 10), FieldKind::ftFixedChar},
        {col(VarChar, 50), FieldKind::ftString},
        {col(LongVarChar), FieldKind::ftMemo},
        {col(WChar), FieldKind::ftWideString},
        {col(WVarChar), FieldKind::ftWideString},
        {col(SsTimestampOffset), FieldKind::ftWideString},
        {col(WLongVarChar), FieldKind::ftWideMemo},
        {col(SsXml), FieldKind::ftWideMemo},
        {col(TypeTimestamp), FieldKind::ftDateTime},
        {col(TypeDate), FieldKind::ftDate},
        {col(TypeTime), FieldKind::ftTime},
        {col(SsTime2), FieldKind::ftTime},
        {col(Guid), FieldKind::ftGuid},
        {col(SsVariant), FieldKind::ftVariant},
        {col(SsTable), std::nullopt},
        {col(0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldKindOf(c.column), c.kind) << "sql type " << c.column.sqlType;
    }
}

}  // namespace
}  // namespace ds
