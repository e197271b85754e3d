// A statement run on an ODBC connection and the first result set it gives, read into reused
// buffers: columns of fixed or small size bound (in arrays of rows when every column is), the
// others with SQLGetData, long values in chunks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OdbcApi.h"

#include "OdbcBoundColumns.h"
#include "OdbcHandles.h"
#include "OdbcRawRows.h"
#include "OdbcTypeMap.h"
#include "OdbcVariant.h"
#include "SqlEngine.h"

namespace ds {

class OdbcCursor final : public SqlCursor {
public:
    // Runs `commandText` (UTF-8, "?" markers) with one text parameter per marker, bound as
    // Unicode text, and moves past the results of the batch that only carry row counts to its
    // first result set. Throws DatabaseError: the driver's diagnostics, or text that is not
    // valid UTF-8.
    OdbcCursor(std::shared_ptr<OdbcConnection> connection, const std::string& commandText,
               const SqlParameters& parameters);

    const std::vector<SqlColumn>& columns() const override { return columns_; }
    bool fetch(std::vector<SqlValue>& row) override;
    // Copies each row raw: the cells as the driver filled them (a result with a sql_variant
    // column as values, since each variant value is read in a type of its own).
    RowRead fetchRaw(RawRowRoom room, std::size_t& rawSize, std::vector<SqlValue>& row) override;
    std::shared_ptr<const RawRowDecoder> rawDecoder() const override { return decoder_; }

private:
    void bindParameters(const SqlParameters& parameters);
    void moveToFirstResultSet();
    void describeColumns();
    void bindColumns();
    bool fetchRows();
    bool nextRow();
    void readColumn(std::size_t index, SqlValue& value);
    void readRest(std::size_t from, std::vector<SqlValue>& row);
    void readAs(std::size_t index, OdbcReadKind kind, SqlValue& value);
    // Throws DatabaseError when text runs past `mostUnits` (a driver that never finishes it).
    OdbcCell readCell(std::size_t index, OdbcReadKind kind, std::size_t mostUnits = SIZE_MAX);
    void readVariant(std::size_t index, SqlValue& value);
    OdbcVariantFacts variantFacts(SQLUSMALLINT column, int cType) const;
    template <typename Unit>
    std::optional<std::size_t> readLong(SQLUSMALLINT column, SQLSMALLINT cType,
                                        std::vector<Unit>& buffer, bool terminated,
                                        std::size_t most = SIZE_MAX);
    [[noreturn]] void fail(const char* action) const;

    OdbcStatement statement_;
    // Parameter values stay where they were bound for as long as the statement lives.
    std::vector<std::u16string> parameterTexts_;
    std::vector<SQLLEN> parameterLengths_;

    std::vector<SqlColumn> columns_;
    std::vector<OdbcReadKind> kinds_;
    bool hasVariant_ = false;
    std::shared_ptr<const OdbcRawRowDecoder> decoder_;
    bool done_ = false;
    // The bound columns, and the rows of the last fetch: `fetched_` of them, `next_` the one
    // that fetch() gives next.
    OdbcBoundColumns bound_;
    std::vector<SQLUSMALLINT> rowStatus_;
    SQLULEN fetched_ = 0;
    SQLULEN next_ = 0;
    // Cleared once the driver refuses to tell a variant value's base type.
    bool variantTypesTold_ = true;
    // Scratch buffers for fixed-size values, text, exact numbers and binary data, reused for
    // every value. Large enough and aligned for every fixed form (SQL_TIMESTAMP_STRUCT is the
    // largest).
    alignas(std::max_align_t) unsigned char cell_[32] = {};
    std::vector<char16_t> wide_;
    std::vector<char> narrow_;
};

}  // namespace ds
