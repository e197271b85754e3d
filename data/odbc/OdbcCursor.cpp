#include "OdbcCursor.h"

#include <algorithm>
#include <cstring>

#include <sqlext.h>

#include "DatabaseError.h"
#include "OdbcError.h"
#include "OdbcText.h"
#include "OdbcVariant.h"

namespace ds {

namespace {

// Above this many characters SQL Server takes a parameter as nvarchar(max).
constexpr std::size_t LongestShortText = 4000;
constexpr std::size_t FirstChunkUnits = 4096;

}  // namespace

OdbcCursor::OdbcCursor(std::shared_ptr<OdbcConnection> connection, const std::string& commandText,
                       const SqlParameters& parameters)
    : statement_(std::move(connection)), wide_(FirstChunkUnits), narrow_(FirstChunkUnits) {
    bindParameters(parameters);
    std::u16string text = ToUtf16(commandText);
    const SQLRETURN rc = SQLExecDirectW(statement_.get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                        static_cast<SQLINTEGER>(text.size()));
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        fail("Running the statement");
    }
    moveToFirstResultSet();
    describeColumns();
}

void OdbcCursor::fail(const char* action) const {
    ThrowOdbcError(SQL_HANDLE_STMT, statement_.get(), action);
}

void OdbcCursor::bindParameters(const SqlParameters& parameters) {
    // Sized once: the bound addresses must not move.
    parameterTexts_.resize(parameters.size());
    parameterLengths_.resize(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        std::u16string& text = parameterTexts_[i];
        SQLLEN& length = parameterLengths_[i];
        if (parameters[i]) {
            AppendUtf16(text, *parameters[i]);
            length = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
        } else {
            length = SQL_NULL_DATA;
        }
        const SQLSMALLINT sqlType =
            text.size() > LongestShortText ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        const SQLULEN columnSize = std::max<std::size_t>(text.size(), 1);
        const SQLRETURN rc =
            SQLBindParameter(statement_.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                             SQL_C_WCHAR, sqlType, columnSize, 0, text.data(),
                             static_cast<SQLLEN>(text.size() * sizeof(char16_t)), &length);
        if (!SQL_SUCCEEDED(rc)) {
            fail("Binding a parameter");
        }
    }
}

void OdbcCursor::moveToFirstResultSet() {
    for (;;) {
        SQLSMALLINT count = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(statement_.get(), &count))) {
            fail("Reading the result");
        }
        if (count > 0) {
            return;
        }
        const SQLRETURN rc = SQLMoreResults(statement_.get());
        if (rc == SQL_NO_DATA) {
            done_ = true;
            return;
        }
        if (!SQL_SUCCEEDED(rc)) {
            fail("Running the statement");
        }
    }
}

void OdbcCursor::describeColumns() {
    if (done_) {
        return;
    }
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement_.get(), &count))) {
        fail("Reading the result");
    }
    std::u16string name(256, u'\0');
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT dataType = 0;
        SQLULEN columnSize = 0;
        SQLSMALLINT decimalDigits = 0;
        SQLSMALLINT nullable = 0;
        SQLRETURN rc =
            SQLDescribeColW(statement_.get(), i, reinterpret_cast<SQLWCHAR*>(name.data()),
                            static_cast<SQLSMALLINT>(name.size()), &nameLength, &dataType,
                            &columnSize, &decimalDigits, &nullable);
        if (rc == SQL_SUCCESS_WITH_INFO && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.assign(static_cast<std::size_t>(nameLength) + 1, u'\0');
            rc = SQLDescribeColW(statement_.get(), i, reinterpret_cast<SQLWCHAR*>(name.data()),
                                 static_cast<SQLSMALLINT>(name.size()), &nameLength, &dataType,
                                 &columnSize, &decimalDigits, &nullable);
        }
        if (!SQL_SUCCEEDED(rc)) {
            fail("Describing the result");
        }
        SqlColumn column;
        column.name = ReturnedText(name, nameLength);
        column.sqlType = dataType;
        column.columnSize = static_cast<std::int64_t>(columnSize);
        column.decimalDigits = decimalDigits;
        // Drivers that cannot tell report no identity column.
        SQLLEN autoUnique = SQL_FALSE;
        if (SQL_SUCCEEDED(SQLColAttributeW(statement_.get(), i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr,
                                           0, nullptr, &autoUnique))) {
            column.autoIncrement = autoUnique == SQL_TRUE;
        }
        columns_.push_back(std::move(column));
        kinds_.push_back(ReadKindOf(dataType));
    }
}

bool OdbcCursor::fetch(std::vector<SqlValue>& row) {
    if (done_) {
        return false;
    }
    const SQLRETURN rc = SQLFetch(statement_.get());
    if (rc == SQL_NO_DATA) {
        done_ = true;
        // Frees the connection for the next statement; results after the first set are
        // not read.
        statement_.closeCursor();
        return false;
    }
    if (!SQL_SUCCEEDED(rc)) {
        fail("Reading a row");
    }
    row.resize(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        readColumn(i, row[i]);
    }
    return true;
}

void OdbcCursor::getFixed(SQLUSMALLINT column, SQLSMALLINT cType, void* target, SQLLEN size,
                          SQLLEN& indicator) {
    if (!SQL_SUCCEEDED(SQLGetData(statement_.get(), column, cType, target, size, &indicator))) {
        fail("Reading a value");
    }
}

template <typename Unit>
std::optional<std::size_t> OdbcCursor::readLong(SQLUSMALLINT column, SQLSMALLINT cType,
                                                std::vector<Unit>& buffer, bool terminated) {
    const std::size_t terminator = terminated ? 1 : 0;
    std::size_t used = 0;
    for (bool first = true;; first = false) {
        if (buffer.size() < used + terminator + 1) {
            buffer.resize(std::max(buffer.size() * 2, used + terminator + 1));
        }
        const std::size_t room = buffer.size() - used;
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement_.get(), column, cType, buffer.data() + used,
                                        static_cast<SQLLEN>(room * sizeof(Unit)), &indicator);
        if (rc == SQL_NO_DATA) {
            // Every part has been read (only after a first part).
            if (first) {
                return std::size_t{0};
            }
            return used;
        }
        if (!SQL_SUCCEEDED(rc)) {
            fail("Reading a value");
        }
        if (indicator == SQL_NULL_DATA) {
            return std::nullopt;
        }
        const std::size_t capacity = room - terminator;
        if (indicator != SQL_NO_TOTAL &&
            static_cast<std::size_t>(indicator) / sizeof(Unit) <= capacity) {
            return used + static_cast<std::size_t>(indicator) / sizeof(Unit);
        }
        // Truncated: the buffer is full, and more follows.
        used += capacity;
        if (indicator != SQL_NO_TOTAL) {
            const std::size_t rest = static_cast<std::size_t>(indicator) / sizeof(Unit) - capacity;
            buffer.resize(std::max(buffer.size(), used + rest + terminator));
        }
    }
}

void OdbcCursor::readColumn(std::size_t index, SqlValue& value) {
    if (kinds_[index] == OdbcReadKind::Variant) {
        readVariant(index, value);
    } else {
        readAs(index, kinds_[index], value);
    }
}

// As Microsoft's drivers document it: SQLGetData for no bytes reads the value's header, after
// which SQL_CA_SS_VARIANT_TYPE gives the value's C type; then the value is read in that type.
// A driver that refuses either step tells no base type: its values are read as text from then on.
void OdbcCursor::readVariant(std::size_t index, SqlValue& value) {
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    std::optional<OdbcVariantRead> read;
    if (variantTypesTold_) {
        char header = 0;
        SQLLEN indicator = 0;
        SQLLEN cType = 0;
        const SQLRETURN rc =
            SQLGetData(statement_.get(), column, SQL_C_BINARY, &header, 0, &indicator);
        if (SQL_SUCCEEDED(rc) && indicator == SQL_NULL_DATA) {
            value.setNull();
            value.variant = {};
            return;
        }
        if (SQL_SUCCEEDED(rc) &&
            SQL_SUCCEEDED(SQLColAttributeW(statement_.get(), column, AttributeVariantCType, nullptr,
                                           0, nullptr, &cType))) {
            read = VariantReadOf(variantFacts(column, static_cast<int>(cType)));
        } else {
            variantTypesTold_ = false;
        }
    }
    readAs(index, read ? read->kind : OdbcReadKind::Text, value);
    value.variant = {};
    if (read && !value.isNull()) {
        FitVariantType(read->type, value);
        value.variant = read->type;
    }
}

OdbcVariantFacts OdbcCursor::variantFacts(SQLUSMALLINT column, int cType) const {
    OdbcVariantFacts facts;
    facts.cType = cType;
    auto number = [&](SQLUSMALLINT field) -> std::optional<SQLLEN> {
        SQLLEN v = 0;
        if (SQL_SUCCEEDED(
                SQLColAttributeW(statement_.get(), column, field, nullptr, 0, nullptr, &v))) {
            return v;
        }
        return std::nullopt;
    };
    if (const auto v = number(AttributeVariantSqlType)) {
        facts.sqlType = static_cast<int>(*v);
    }
    if (const auto v = number(AttributeVariantServerType)) {
        facts.serverType = static_cast<int>(*v);
    }
    facts.length = number(SQL_DESC_OCTET_LENGTH);
    if (const auto v = number(SQL_DESC_PRECISION)) {
        facts.precision = static_cast<int>(*v);
    }
    if (const auto v = number(SQL_DESC_SCALE)) {
        facts.scale = static_cast<int>(*v);
    }
    return facts;
}

void OdbcCursor::readAs(std::size_t index, OdbcReadKind kind, SqlValue& value) {
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    SQLLEN indicator = 0;
    switch (kind) {
        case OdbcReadKind::Integer: {
            SQLBIGINT v = 0;
            getFixed(column, SQL_C_SBIGINT, &v, sizeof v, indicator);
            if (indicator == SQL_NULL_DATA) {
                value.setNull();
            } else {
                value.setInteger(v);
            }
            return;
        }
        case OdbcReadKind::Bit: {
            unsigned char v = 0;
            getFixed(column, SQL_C_BIT, &v, sizeof v, indicator);
            if (indicator == SQL_NULL_DATA) {
                value.setNull();
            } else {
                value.setInteger(v != 0 ? 1 : 0);
            }
            return;
        }
        case OdbcReadKind::Double: {
            double v = 0;
            getFixed(column, SQL_C_DOUBLE, &v, sizeof v, indicator);
            if (indicator == SQL_NULL_DATA) {
                value.setNull();
            } else {
                value.setDouble(v);
            }
            return;
        }
        case OdbcReadKind::Single: {
            float v = 0;
            getFixed(column, SQL_C_FLOAT, &v, sizeof v, indicator);
            if (indicator == SQL_NULL_DATA) {
                value.setNull();
            } else {
                value.setSingle(v);
            }
            return;
        }
        case OdbcReadKind::Date: {
            SQL_DATE_STRUCT v{};
            getFixed(column, SQL_C_TYPE_DATE, &v, sizeof v, indicator);
            if (indicator == SQL_NULL_DATA) {
                value.setNull();
            } else {
                value.type = ValueType::Date;
                value.timestamp = SqlTimestamp{SqlDate{v.year, v.month, v.day}, SqlTime{}};
            }
            return;
        }
        case OdbcReadKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT v{};
            getFixed(column, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, indicator);
            if (indicator == SQL_NULL_DATA) {
                value.setNull();
            } else {
                value.type = ValueType::Timestamp;
                value.timestamp = SqlTimestamp{SqlDate{v.year, v.month, v.day},
                                               SqlTime{v.hour, v.minute, v.second, v.fraction}};
            }
            return;
        }
        case OdbcReadKind::Guid: {
            SQLGUID v{};
            getFixed(column, SQL_C_GUID, &v, sizeof v, indicator);
            if (indicator == SQL_NULL_DATA) {
                value.setNull();
            } else {
                value.type = ValueType::Guid;
                value.guid.data1 = v.Data1;
                value.guid.data2 = v.Data2;
                value.guid.data3 = v.Data3;
                std::memcpy(value.guid.data4.data(), v.Data4, sizeof v.Data4);
            }
            return;
        }
        case OdbcReadKind::Decimal:
        case OdbcReadKind::Time: {
            const auto length = readLong(column, SQL_C_CHAR, narrow_, true);
            if (!length) {
                value.setNull();
                return;
            }
            const std::string_view text(narrow_.data(), *length);
            if (kind == OdbcReadKind::Decimal) {
                value.setText(ValueType::Decimal, text);
                return;
            }
            SqlTime time;
            if (!ParseTimeText(text, time)) {
                throw DatabaseError("The time value \"" + std::string(text) + "\" of column '" +
                                    columns_[index].name + "' cannot be read");
            }
            value.type = ValueType::Time;
            value.timestamp = SqlTimestamp{SqlDate{}, time};
            return;
        }
        case OdbcReadKind::Bytes: {
            const auto length = readLong(column, SQL_C_BINARY, narrow_, false);
            if (!length) {
                value.setNull();
            } else {
                value.setText(ValueType::Bytes, std::string_view(narrow_.data(), *length));
            }
            return;
        }
        case OdbcReadKind::Variant:  // readColumn reads variants; as text they are this
        case OdbcReadKind::Text: {
            const auto length = readLong(column, SQL_C_WCHAR, wide_, true);
            if (!length) {
                value.setNull();
                return;
            }
            value.type = ValueType::Text;
            value.text.clear();
            try {
                AppendUtf8(value.text, wide_.data(), *length, Utf16Errors::Refuse);
            } catch (const DatabaseError& e) {
                throw DatabaseError(std::string(e.what()) + " (column '" + columns_[index].name +
                                    "')");
            }
            return;
        }
    }
}

}  // namespace ds
