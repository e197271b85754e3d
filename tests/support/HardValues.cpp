#include "HardValues.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "TextHelpers.h"

namespace ds {

namespace {

using nlohmann::json;

// Lines of `line` ended by the line ends in turn (CR LF, LF, a lone CR), cut to `units`
// characters (UTF-16 units).
std::string Lines(const std::string& line, std::size_t units, bool onlyLf = false) {
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string text;
    for (std::size_t k = 0; Utf16Length(text) < units; ++k) {
        text += line + std::to_string(k) + (onlyLf ? "\n" : ends[k % 3]);
    }
    while (Utf16Length(text) > units) {
        // The last character: its continuation bytes, then its first byte.
        while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
            text.pop_back();
        }
        text.pop_back();
    }
    return text;
}

bool HoldsControl(const std::string& text, bool lineFeedAllowed) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && !(lineFeedAllowed && c == '\n')) {
            return true;
        }
    }
    return false;
}

json Column(const char* name, const std::string& type, bool identity = false) {
    json c = {{"name", name}, {"type", type}};
    if (identity) {
        c["identity"] = true;
    }
    return c;
}

json Table(const char* name, json columns, json rows) {
    return {{"name", name}, {"columns", std::move(columns)}, {"rows", std::move(rows)}};
}

json Texts() {
    std::vector<std::string> values = {
        "x\nGO",
        "x\r\ngo 5\r\ny",
        "x\n:r x",
        "x\n!! ls",
        "x\nEXIT",
        "$(var)",
        "a\n$(var)\nb",
        "C:\\dir\\\nnext",
        "C:\\dir\\\r\nnext",
        "\\\n\\\r\n\\",
        "a\rb",
        "\r",
        "a\r\r\rb",
        std::string("a\0b", 3),
        std::string(5, '\0'),
        "\x01\x02\x1F\x7F",
        "tab\there",
        "it's\r\n'quoted'\r\n",
        "\r\n\r\n\r\n\r\nend",
        "中文\r\nGO\r\n",
        "",
        "  GO  ",
        Lines("9000 characters GO :r x ", 9000),
        Lines("exactly 8000 bytes ", 8000),
        Lines("8001 bytes ", 8001),
        Lines("四千个字符 ", 4000),
        Lines("四千零一 ", 4001),
        Lines("长文本 ", 4500),
    };
    // Characters that the code page of a Chinese collation's varchar cannot hold.
    const std::string nationalOnly = "Ünïcødé 😀\n";
    values.push_back(nationalOnly);
    json rows = json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        const std::size_t units = Utf16Length(v);
        const bool ascii = units == v.size();
        const auto fits = [&v](bool yes) { return yes ? json(v) : json(nullptr); };
        const bool varchar = v != nationalOnly;
        rows.push_back({static_cast<int>(i + 1), fits(varchar), v, fits(varchar), v,
                        // xml keeps no CR and no other control but LF and TAB
                        fits(!HoldsControl(v, true)), fits(varchar && v.size() <= 8000),
                        fits(units <= 4000), fits(ascii && v.size() <= 40), fits(units <= 40)});
    }
    rows.push_back({static_cast<int>(values.size() + 1), nullptr, nullptr, nullptr, nullptr,
                    Lines("<a>9000 characters of xml</a> ", 9000, true), nullptr, nullptr, nullptr,
                    nullptr});
    return Table(
        "Texts",
        {Column("Id", "int", true), Column("vcmax", "varchar(max)"),
         Column("nvcmax", "nvarchar(max)"), Column("t", "text"), Column("nt", "ntext"),
         Column("x", "xml"), Column("vc", "varchar(8000)"), Column("nvc", "nvarchar(4000)"),
         Column("c", "char(40)"), Column("nc", "nchar(40)")},
        rows);
}

json Variant(const std::string& baseType, json value) {
    return {{"baseType", baseType}, {"value", std::move(value)}};
}

// "hh:mm:ss" of row `i`, then the first `digits` of 1234567 as its fraction.
std::string TimeOfRow(std::size_t i, std::size_t digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu", i % 24, i * 7 % 60, i * 13 % 60);
    std::string time = text;
    if (digits > 0) {
        time += "." + std::string("1234567").substr(0, digits);
    }
    return time;
}

json Variants() {
    std::vector<json> values = {
        Variant("decimal(18,4)", "12.5"),
        Variant("bit", true),
        Variant("tinyint", 255),
        Variant("smallint", -32768),
        Variant("int", 5),
        Variant("bigint", "-9223372036854775808"),
        Variant("numeric(38,10)", "-12345678901234567890.1234567890"),
        Variant("money", "-922337203685477.5808"),
        Variant("smallmoney", "214748.3647"),
        Variant("real", "0.1"),
        Variant("real", "3.4028234663852886E38"),
        Variant("real", "-3.4028234663852886E38"),
        Variant("real", "1.1754943508222875E-38"),
        Variant("float", "0.3333333333333333"),
        Variant("float", "1.7976931348623157E308"),
        Variant("float", "-2.2250738585072014E-308"),
        Variant("date", "0001-01-01"),
        Variant("date", "9999-12-31"),
        Variant("time(0)", "00:00:00"),
        Variant("time(7)", "23:59:59.9999999"),
        Variant("datetime", "1753-01-01T00:00:00"),
        Variant("datetime", "9999-12-31T23:59:59.997"),
        Variant("smalldatetime", "1900-01-01 00:00"),
        Variant("smalldatetime", "2079-06-06 23:59"),
        Variant("char(5)", std::string("a\0b", 3)),
        Variant("varchar(20)", "x\nGO"),
        Variant("varchar(20)", "It's 中文"),
        Variant("varchar(8000)", Lines("variant GO ", 8000)),
        Variant("nchar(3)", "中"),
        Variant("nvarchar(30)", "中\r\n:r x"),
        Variant("nvarchar(4000)", Lines("变体 ", 4000)),
        Variant("binary(4)", "0x0001"),
        Variant("varbinary(10)", "0x00FF"),
        Variant("varbinary(8000)", "0x" + std::string(16000, 'E')),
        Variant("uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF"),
        nullptr,
    };
    const int years[] = {1, 999, 1000, 9999};
    for (std::size_t scale = 0; scale <= 7; ++scale) {
        const std::string s = "(" + std::to_string(scale) + ")";
        for (std::size_t k = 0; k < 4; ++k) {
            char date[16];
            std::snprintf(date, sizeof date, "%04d-%s", years[k], k % 2 == 0 ? "01-02" : "12-30");
            const std::string time = TimeOfRow(scale * 4 + k, scale);
            values.push_back(Variant("time" + s, time));
            values.push_back(Variant("datetime2" + s, std::string(date) + " " + time));
            char offset[16];
            const int minutes = -840 + static_cast<int>(scale * 4 + k) * 53;
            std::snprintf(offset, sizeof offset, " %c%02d:%02d", minutes < 0 ? '-' : '+',
                          std::abs(minutes) / 60, std::abs(minutes) % 60);
            values.push_back(
                Variant("datetimeoffset" + s, std::string(date) + " " + time + offset));
        }
    }
    json rows = json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
        rows.push_back({static_cast<int>(i + 1), values[i]});
    }
    return Table("Variants", {Column("Id", "int", true), Column("v", "sql_variant")}, rows);
}

json Temporal() {
    json columns = {Column("Id", "int", true), Column("d", "date"), Column("dt", "datetime"),
                    Column("sdt", "smalldatetime")};
    for (int p = 0; p <= 7; ++p) {
        const std::string n = std::to_string(p);
        for (const char* type : {"time", "datetime2", "datetimeoffset"}) {
            columns.push_back(
                {{"name", std::string(type) + n}, {"type", std::string(type) + "(" + n + ")"}});
        }
    }
    const int years[] = {1, 999, 1000, 9999};
    const char* milliseconds[] = {"000", "003", "007", "997"};
    json rows = json::array();
    // Every offset from -14:00 to +14:00 in steps of 15 minutes, one a row.
    for (std::size_t i = 0; i <= 112; ++i) {
        const int year = years[i % 4];
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%s", year, i % 2 == 0 ? "01-02" : "12-30");
        const int minutes = -840 + static_cast<int>(i) * 15;
        char offset[16];
        std::snprintf(offset, sizeof offset, " %c%02d:%02d", minutes < 0 ? '-' : '+',
                      std::abs(minutes) / 60, std::abs(minutes) % 60);
        const std::string clock = TimeOfRow(i, 0);
        json row = {static_cast<int>(i + 1), date,
                    std::string(year < 1753 ? "1753-01-01" : "9999-12-31") + "T" + clock + "." +
                        milliseconds[i % 4],
                    std::string(i % 2 == 0 ? "1900-01-01 " : "2079-06-06 ") + clock.substr(0, 5)};
        const std::size_t length = i % 8;
        for (std::size_t p = 0; p <= 7; ++p) {
            const std::string time = TimeOfRow(i, std::min(length, p));
            row.push_back(time);
            row.push_back(std::string(date) + " " + time);
            row.push_back(std::string(date) + " " + time + offset);
        }
        rows.push_back(row);
    }
    // The ends of the ranges, at offset zero.
    json first = {114, "0001-01-01", "1753-01-01T00:00:00", "1900-01-01 00:00"};
    json last = {115, "9999-12-31", "9999-12-31T23:59:59.997", "2079-06-06 23:59"};
    for (std::size_t p = 0; p <= 7; ++p) {
        const std::string fraction = p == 0 ? "" : "." + std::string(p, '9');
        for (const std::string& time : {std::string("00:00:00"), "23:59:59" + fraction}) {
            json& row = time == "00:00:00" ? first : last;
            const std::string day = time == "00:00:00" ? "0001-01-01" : "9999-12-31";
            row.push_back(time);
            row.push_back(day + " " + time);
            row.push_back(day + " " + time + " +00:00");
        }
    }
    rows.push_back(first);
    rows.push_back(last);
    return Table("Temporal", columns, rows);
}

json Floats() {
    const char* pairs[][2] = {
        {"3.4028234663852886E38", "1.7976931348623157E308"},
        {"-3.4028234663852886E38", "-1.7976931348623157E308"},
        {"1.1754943508222875E-38", "2.2250738585072014E-308"},
        {"-1.1754943508222875E-38", "-2.2250738585072014E-308"},
        {"0.1", "0.1"},
        {"0.3333333333333333", "0.3333333333333333"},
        {"1E-5", "1E-5"},
        {"16777216", "0.30000000000000004"},
        {"123456789", "123456789012345678"},
        {"0", "0"},
    };
    json rows = json::array();
    int id = 1;
    for (const auto& pair : pairs) {
        rows.push_back({id++, pair[0], pair[1]});
    }
    return Table("Floats", {Column("Id", "int", true), Column("r", "real"), Column("f", "float")},
                 rows);
}

}  // namespace

std::string HardValuesFixture(std::string_view user, std::string_view password) {
    const json fixture = {
        {"logins", {{{"name", std::string(user)}, {"password", std::string(password)}}}},
        {"databases",
         {{{"name", "Hard"}, {"tables", {Texts(), Variants(), Temporal(), Floats()}}}}}};
    return fixture.dump();
}

std::vector<std::string> HardValuesTables() {
    return {"Texts", "Variants", "Temporal", "Floats"};
}

}  // namespace ds
