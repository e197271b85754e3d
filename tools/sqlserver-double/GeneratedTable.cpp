#include "GeneratedTable.h"

#include <array>
#include <string_view>
#include <utility>

namespace ds {

namespace {

// A well-mixed 64-bit value per row (splitmix64), so that the columns vary without a stored
// random sequence.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

void AppendNumber(std::string& out, std::uint64_t value) {
    char buffer[20];
    char* const end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(p, end);
}

// Exact decimal(18,4) text, always four fraction digits as the driver delivers it.
void SetPrice(SqlValue& value, std::uint64_t h) {
    const std::uint64_t tenThousandths = h % 10'000'000'000ull;
    value.type = ValueType::Decimal;
    value.text.clear();
    if ((h & 0xF) == 0) {
        value.text.push_back('-');
    }
    AppendNumber(value.text, tenThousandths / 10000);
    value.text.push_back('.');
    const std::uint64_t fraction = tenThousandths % 10000;
    char digits[4];
    for (int i = 3, f = static_cast<int>(fraction); i >= 0; --i, f /= 10) {
        digits[i] = static_cast<char>('0' + f % 10);
    }
    value.text.append(digits, 4);
}

constexpr std::array<std::string_view, 8> NoteTexts = {
    "Delivered to the loading dock, signed by the night shift",
    "Customer's second order this month; pack with extra care",
    "Backorder released after the supplier confirmed the lot",
    "Gift wrap requested, card reads: Happy birthday, Anne!",
    "Invoice sent to O'Brien & Sons accounts payable, net 30",
    "Partial shipment, remainder follows within ten days",
    "价格已确认，按合同条款发货并通知仓库准备",
    "Returned item restocked; refund issued to the card on file",
};

// nvarchar(max) text of about sixty characters, NULL in one row of ten.
void SetNote(SqlValue& value, std::uint64_t index, std::uint64_t h) {
    if (index % 10 == 7) {
        value.setNull();
        return;
    }
    value.type = ValueType::Text;
    value.text.assign(NoteTexts[(h >> 8) % NoteTexts.size()]);
    value.text.append(" #");
    AppendNumber(value.text, index);
}

// Days since 1970-01-01 to year, month, day (proleptic Gregorian calendar).
SqlDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return SqlDate{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

// datetime from 2015 on, its milliseconds on SQL Server's 1/300 s ticks (.000, .003, .007, ...).
void SetCreated(SqlValue& value, std::uint64_t index, std::uint64_t h) {
    constexpr std::int64_t Base = 16436;  // 2015-01-01
    const std::uint64_t seconds = index * 37 + (h >> 20) % 600;
    const std::int64_t day = Base + static_cast<std::int64_t>(seconds / 86400);
    const auto secondOfDay = static_cast<int>(seconds % 86400);
    const auto tick = static_cast<std::uint32_t>((h >> 40) % 300);
    value.type = ValueType::Timestamp;
    value.timestamp.date = CivilFromDays(day);
    value.timestamp.time = SqlTime{secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60,
                                   (tick * 10 + 1) / 3 * 1'000'000u};
}

void SetBlob(SqlValue& value, std::uint64_t h) {
    value.type = ValueType::Bytes;
    value.text.resize(16);
    const std::uint64_t words[2] = {h, Mix(h)};
    for (std::size_t i = 0; i < 16; ++i) {
        value.text[i] = static_cast<char>(words[i / 8] >> (8 * (i % 8)));
    }
}

}  // namespace

std::vector<FixtureColumn> GeneratedColumns() {
    return {
        Column("id", "int", true),        Column("qty", "int"),
        Column("price", "decimal(18,4)"), Column("ratio", "float"),
        Column("name", "varchar(50)"),    Column("note", "nvarchar(max)"),
        Column("created", "datetime"),    Column("flag", "bit"),
        Column("blob", "binary(16)"),
    };
}

void FillGeneratedRow(std::uint64_t index, std::vector<SqlValue>& row) {
    row.resize(GeneratedColumnCount);
    const std::uint64_t h = Mix(index);
    row[ColId].setInteger(static_cast<std::int64_t>(index) + 1);
    row[ColQty].setInteger(static_cast<std::int64_t>((h >> 12) % 5000) - 100);
    SetPrice(row[ColPrice], h);
    row[ColRatio].setDouble(static_cast<double>(h >> 44) / 997.0);
    SqlValue& name = row[ColName];
    name.type = ValueType::Text;
    name.text.assign("Customer ");
    AppendNumber(name.text, (h >> 24) % 100000);
    SetNote(row[ColNote], index, h);
    SetCreated(row[ColCreated], index, h);
    row[ColFlag].setInteger(static_cast<std::int64_t>((h >> 33) & 1));
    SetBlob(row[ColBlob], h);
}

FixtureTable GeneratedTable(std::string name, std::uint64_t rowCount) {
    FixtureTable table;
    table.name = std::move(name);
    table.columns = GeneratedColumns();
    table.generator = FillGeneratedRow;
    table.generatedRowCount = rowCount;
    return table;
}

}  // namespace ds
