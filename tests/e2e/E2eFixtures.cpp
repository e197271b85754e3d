#include "E2eFixtures.h"

#include <nlohmann/json.hpp>

namespace ds::e2e {

namespace {

using nlohmann::json;

json Login() {
    return json::array({{{"name", FixtureUser}, {"password", FixturePassword}}});
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::string HexBytes(std::size_t count) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "0x";
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(digits[(i * 7 / 16) % 16]);
        out.push_back(digits[(i * 7) % 16]);
    }
    return out;
}

json Table(const std::string& name, json columns, json rows = json::array(),
           json keys = json::array()) {
    return {{"name", name}, {"columns", columns}, {"rows", rows}, {"foreignKeys", keys}};
}

json Key(const std::string& name, json columns, const std::string& references,
         json referencedColumns) {
    return {{"name", name},
            {"columns", columns},
            {"references", references},
            {"referencedColumns", referencedColumns}};
}

json Variant(const std::string& baseType, json value) {
    return {{"baseType", baseType}, {"value", value}};
}

// One row per base type that a sql_variant can hold, and a NULL.
json VariantTable() {
    const json values = json::array({
        Variant("decimal(18,4)", "12.5"),  // first: FreeTDS cannot read it as bare bytes
        Variant("bit", true),
        Variant("tinyint", 255),
        Variant("smallint", -32768),
        Variant("int", 5),
        Variant("bigint", -9223372036854775807LL - 1),
        Variant("numeric(38,10)", "-12345678901234567890.1234567890"),
        Variant("money", "-922337203685477.5808"),
        Variant("smallmoney", "214748.3647"),
        Variant("real", 0.1),
        Variant("float", 1.0 / 3.0),
        Variant("date", "2024-02-29"),
        Variant("time(7)", "23:59:59.9999999"),
        Variant("datetime", "2024-03-04T12:30:15.25"),
        Variant("smalldatetime", "2024-03-04 12:30"),
        Variant("datetime2(3)", "2024-03-04 12:30:15.123"),
        Variant("datetimeoffset(7)", "2024-01-02 03:04:05.1234567 +08:00"),
        Variant("char(5)", "ab"),
        Variant("varchar(20)", "It's 中文"),
        Variant("nchar(3)", "中"),
        Variant("nvarchar(30)", "Ünïcødé 中文 😀"),
        Variant("binary(4)", "0x0001"),
        Variant("varbinary(10)", "0x00FF"),
        Variant("uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF"),
        nullptr,
    });
    json rows = json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
        rows.push_back(json::array({static_cast<int>(i + 1), values[i]}));
    }
    return Table(
        "Variants",
        json::array({{{"name", "Id"}, {"type", "int"}}, {{"name", "v"}, {"type", "sql_variant"}}}),
        rows);
}

}  // namespace

std::string EveryTypeFixture() {
    const json columns = json::array({
        {{"name", "Id"}, {"type", "int"}, {"identity", true}},
        {{"name", "tiny"}, {"type", "tinyint"}},
        {{"name", "small"}, {"type", "smallint"}},
        {{"name", "big"}, {"type", "bigint"}},
        {{"name", "flag"}, {"type", "bit"}},
        {{"name", "dec"}, {"type", "decimal(38,10)"}},
        {{"name", "num"}, {"type", "numeric(9,0)"}},
        {{"name", "num2"}, {"type", "numeric(20,4)"}},
        {{"name", "m"}, {"type", "money"}},
        {{"name", "sm"}, {"type", "smallmoney"}},
        {{"name", "r"}, {"type", "real"}},
        {{"name", "f"}, {"type", "float"}},
        {{"name", "c"}, {"type", "char(5)"}},
        {{"name", "vc"}, {"type", "varchar(20)"}},
        {{"name", "vcmax"}, {"type", "varchar(max)"}},
        {{"name", "t"}, {"type", "text"}},
        {{"name", "nc"}, {"type", "nchar(4)"}},
        {{"name", "nvc"}, {"type", "nvarchar(30)"}},
        {{"name", "nvcmax"}, {"type", "nvarchar(max)"}},
        {{"name", "nt"}, {"type", "ntext"}},
        {{"name", "b"}, {"type", "binary(4)"}},
        {{"name", "vb"}, {"type", "varbinary(10)"}},
        {{"name", "vbmax"}, {"type", "varbinary(max)"}},
        {{"name", "img"}, {"type", "image"}},
        {{"name", "ts"}, {"type", "rowversion"}},
        {{"name", "g"}, {"type", "uniqueidentifier"}},
        {{"name", "d"}, {"type", "date"}},
        {{"name", "tm"}, {"type", "time(7)"}},
        {{"name", "tm0"}, {"type", "time(0)"}},
        {{"name", "dt"}, {"type", "datetime"}},
        {{"name", "sdt"}, {"type", "smalldatetime"}},
        {{"name", "dt2"}, {"type", "datetime2(7)"}},
        {{"name", "dt23"}, {"type", "datetime2(3)"}},
        {{"name", "dto"}, {"type", "datetimeoffset(7)"}},
        {{"name", "x"}, {"type", "xml"}},
        {{"name", "hid"}, {"type", "hierarchyid"}},
        {{"name", "geom"}, {"type", "geometry"}},
        {{"name", "geog"}, {"type", "geography"}},
        {{"name", "计算"}, {"type", "int"}, {"computed", true}},
    });
    const json ordinary = json::array({
        1,
        255,
        -32768,
        9223372036854775807LL,
        true,
        "12345678901234567890.1234567890",
        "123456789",
        "-0.5",
        "922337203685477.5807",
        "-214748.3648",
        0.1,
        1.0 / 3.0,
        "ab",
        "It's 中文",
        Repeat("long varchar ", 700),
        "text\r\nline two",
        "中文",
        "Ünïcødé 中文 😀",
        Repeat("很长的文本", 1000),
        "ntext 文本 'q'",
        "0x0001",
        "0x00FF",
        HexBytes(9000),
        "0xDEADBEEF",
        "0x00000000000007D1",
        "6F9619FF-8B86-D011-B42D-00C04FC964FF",
        "2024-02-29",
        "23:59:59.9999999",
        "12:30:15",
        "2024-01-02 03:04:05.997",
        "2024-01-02 03:04:00",
        "0001-01-01 00:00:00.0000001",
        "9999-12-31 23:59:59.999",
        "2024-01-02 03:04:05.1234567 +08:00",
        "<a b=\"1\">中 &amp; 'x'</a>",
        "0x5AC0",
        "0x00000000010C0000000000000000000000000000F03F",
        "0xE610000001148716D9CEF7D34740D7A3703D0A975EC08716D9CEF7D34740CBA145B6F3955EC0",
        42,
    });
    json nulls = json::array({2});
    for (std::size_t i = 1; i < columns.size(); ++i) {
        nulls.push_back(nullptr);
    }
    nulls[24] = "0x00000000000007D2";  // a rowversion is never null
    const json edges = json::array({
        3,
        0,
        0,
        -9223372036854775807LL - 1,
        false,
        "-0.0000000001",
        "-999999999",
        "0.0001",
        "-922337203685477.5808",
        "214748.3647",
        -2.5e20,
        1e-5,
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "0x",
        "0x",
        "0x",
        "0x",
        "0xFFFFFFFFFFFFFFFF",
        "00000000-0000-0000-0000-000000000000",
        "0001-01-01",
        "00:00:00",
        "23:59:59",
        "1753-01-01 00:00:00",
        "1900-01-01 00:00:00",
        "9999-12-31 23:59:59.9999999",
        "2024-06-30 12:00:00.5",
        "2000-02-29 23:30:00.0000000 -01:00",
        "",
        "0x",
        HexBytes(9000),
        "0x",
        0,
    });
    json noIdentity = Table(
        "Plain",
        json::array({{{"name", "k"}, {"type", "int"}}, {{"name", "v"}, {"type", "nvarchar(10)"}}}),
        json::array({json::array({1, "一"}), json::array({2, "two"})}));
    json root = {
        {"server", "localhost"},
        {"logins", Login()},
        {"databases",
         json::array(
             {{{"name", "Types"},
               {"tables",
                json::array(
                    {Table("All Types]表", columns, json::array({ordinary, nulls, edges})),
                     VariantTable(),
                     Table("Empty",
                           json::array({{{"name", "Id"}, {"type", "int"}, {"identity", true}}})),
                     noIdentity})}}})},
    };
    return root.dump();
}

std::string KeysFixture() {
    auto idTable = [](const std::string& name, json extra = json::array(),
                      json keys = json::array()) {
        json columns = json::array({{{"name", "Id"}, {"type", "int"}}});
        for (const json& c : extra) {
            columns.push_back(c);
        }
        return Table(name, columns, json::array(), keys);
    };
    auto intColumn = [](const std::string& name) { return json{{"name", name}, {"type", "int"}}; };
    auto ref = [&](const std::string& from, const std::string& column, const std::string& to) {
        return Key("FK_" + from + "_" + column, json::array({column}), to, json::array({"Id"}));
    };
    json tables = json::array({
        idTable("A"),
        idTable("B", json::array({intColumn("AId")}), json::array({ref("B", "AId", "A")})),
        idTable("C", json::array({intColumn("BId")}), json::array({ref("C", "BId", "B")})),
        idTable("E", json::array({intColumn("AId")}), json::array({ref("E", "AId", "A")})),
        idTable("D", json::array({intColumn("BId"), intColumn("EId")}),
                json::array({ref("D", "BId", "B"), ref("D", "EId", "E")})),
        idTable("X", json::array({intColumn("YId")}), json::array({ref("X", "YId", "Y")})),
        idTable("Y", json::array({intColumn("XId")}), json::array({ref("Y", "XId", "X")})),
        idTable("S", json::array({intColumn("BossId"), intColumn("AId")}),
                json::array({ref("S", "BossId", "S"), ref("S", "AId", "A")})),
        Table("N", json::array({intColumn("P"), intColumn("Q")})),
        Table("M", json::array({intColumn("P"), intColumn("Q")}), json::array(),
              json::array({Key("FK_M_N", json::array({"Q", "P"}), "N", json::array({"Q", "P"}))})),
    });
    json root = {
        {"server", "localhost"},
        {"logins", Login()},
        {"databases", json::array({{{"name", "Keys"}, {"tables", tables}}})},
    };
    return root.dump();
}

}  // namespace ds::e2e
