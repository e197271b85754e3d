// The names of a split script's files and the compression asked for by name or by --compress.
#include <gtest/gtest.h>

#include "Compression.h"
#include "SplitScript.h"

namespace ds::cli {
namespace {

// The index counts from 0 and the number from 1, with at least four digits and more if the count
// needs them: index 9 of 12000 gives 00010. An empty schema becomes dbo. Unsafe characters turn
// into one underscore each, dots inside a name included, so "a.b] c" becomes "a_b__c" and the dot
// between schema and table stays the sole one before the ending.
TEST(SplitFileName, NumberSchemaAndNameSafeForColonRAndEveryFileSystem) {
    const struct {
        std::size_t index;
        std::size_t count;
        ResolvedTable table;
        // Null marks the long name, whose expected text is built in the loop.
        const char* name;
    } cases[] = {
        {0, 3, {"Orders", ""}, "0001_dbo.Orders.sql"},
        {41, 50, {"Order Lines", "Sales"}, "0042_Sales.Order_Lines.sql"},
        {9, 12000, {"a.b] c", "x] .y"}, "00010_x___y.a_b__c.sql"},
        {0, 1, {"订单/明细", "销售"}, "0001_销售.订单_明细.sql"},
        {0, 1, {"$(x):r\\..\\*?\"<>|", "dbo"}, "0001_dbo.__x__r__________.sql"},
        // Bytes that start no UTF-8 sequence, or a cut one, take nothing after them along.
        {0, 1, {"\xC0/../x", "\xE8\xAE/"}, "0001____._____x.sql"},
        {0, 1, {std::string(300, 'a'), "dbo"}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string name = SplitFileName(c.index, c.count, c.table);
        if (c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        } else {
            EXPECT_EQ(name, "0001_dbo." + std::string(100, 'a') + ".sql") << "cut at 100 bytes";
        }
        // Whatever SplitFileName makes has to be recognised again by IsSplitFileName, odd names
        // and cut ones included.
        EXPECT_TRUE(IsSplitFileName(name)) << name;
    }
    EXPECT_TRUE(IsSplitFileName("load.sql"));
    // Each name breaks one condition: the ending, the four digits, the digits at the very start,
    // and the ending again behind a valid number.
    for (const char* other : {"notes.txt", "001_dbo.T.sql", "x0001_dbo.T.sql", "0001_dbo.T.txt"}) {
        EXPECT_FALSE(IsSplitFileName(other)) << other;
    }
}

// Case does not matter, and the dot is part of the ending: "gz" alone names no compression.
TEST(Compression, ByTheNamesEndingOrByItsOwnName) {
    EXPECT_EQ(CompressionOfName("seed.sql.gz"), Compression::Gzip);
    EXPECT_EQ(CompressionOfName("SEED.SQL.ZST"), Compression::Zstd);
    EXPECT_EQ(CompressionOfName("seed.sql"), std::nullopt);
    EXPECT_EQ(CompressionOfName("gz"), std::nullopt);
    const struct {
        const char* text;
        // Level 0 stands for no level given, as in "gzip", so an explicit "gzip:0" is refused. The
        // cases mark the upper limits: gzip takes 9 but not 10, zstd 19 but not 20.
        std::optional<CompressionSetting> setting;
    } cases[] = {
        {"gzip", CompressionSetting{Compression::Gzip, 0}},
        {"GZIP:9", CompressionSetting{Compression::Gzip, 9}},
        {"zstd:19", CompressionSetting{Compression::Zstd, 19}},
        {"zstd:1", CompressionSetting{Compression::Zstd, 1}},
        {"gzip:0", std::nullopt},
        {"gzip:10", std::nullopt},
        {"zstd:20", std::nullopt},
        {"zstd:", std::nullopt},
        {"zstd:x", std::nullopt},
        {"xz", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadCompression(c.text), c.setting) << c.text;
    }
}

}  // namespace
}  // namespace ds::cli
