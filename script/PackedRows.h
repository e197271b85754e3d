// Rows copied into one flat buffer, and read back from it in order: the batch in which the
// export's reading thread hands rows to the thread that makes the statements, without either
// touching the other's buffers. A row is either packed as values, or raw: copied by a database
// engine in the form its driver gave it, to be made into values by the engine's decoder where
// the rows are read back.
//
// The writer asks for the cache lines ahead of where it writes, so that, refilling a buffer that
// the reader has read, it does not wait for those lines to come back from the reader's core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PrefetchForWriting.h"
#include "RawRowDecoder.h"
#include "SqlValue.h"

namespace ds {

class PackedRows {
public:
    // A batch holds rows of up to `capacityBytes` bytes in all.
    explicit PackedRows(std::size_t capacityBytes);

    // Whether a row of `packedSize` bytes (PackedSize) still fits.
    bool fits(std::size_t packedSize) const { return used_ + packedSize <= capacity_; }
    // Appends a copy of `row`, whose size is `packedSize` (PackedSize(row)) and which fits.
    void append(const std::vector<SqlValue>& row, std::size_t packedSize);

    // A raw row: the engine writes up to rawRoom() bytes at rawData() (aligned to 8), then
    // commitRaw() with the number it wrote (SqlCursor::fetchRaw).
    unsigned char* rawData() { return bytes_.get() + used_ + HeaderBytes; }
    std::size_t rawRoom() const {
        return capacity_ >= used_ + HeaderBytes ? capacity_ - used_ - HeaderBytes : 0;
    }
    void commitRaw(std::size_t size);

    std::size_t rowCount() const { return rows_; }
    std::size_t byteCount() const { return used_; }
    bool empty() const { return rows_ == 0; }
    void clear() {
        used_ = 0;
        writeAhead_.restart();
        rows_ = 0;
    }

    // Reads the rows in the order they were appended; raw rows through `decoder`.
    class Reader {
    public:
        Reader(const PackedRows& rows, const RawRowDecoder* decoder)
            : rows_(rows), decoder_(decoder) {}
        // The next row into `row`, reusing its values' buffers; false after the last one.
        bool next(std::vector<SqlValue>& row);

    private:
        const PackedRows& rows_;
        const RawRowDecoder* decoder_;
        std::size_t offset_ = 0;
        std::size_t row_ = 0;
    };

    // Each row starts with a header word: whether it is raw, and its value count or raw size.
    static constexpr std::size_t HeaderBytes = 8;
    // Every row starts at a multiple of this.
    static constexpr std::size_t RowAlignment = 8;

private:
    void endRow(std::size_t size);
    void prefetchAhead();

    std::size_t capacity_;
    // Not initialised: pages are only touched as rows are written.
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t used_ = 0;
    WriteAhead writeAhead_;
    std::size_t rows_ = 0;
};

// The bytes `row` takes in a batch, packed as values. Text longer than 4 GiB is never packed.
std::size_t PackedSize(const std::vector<SqlValue>& row);

}  // namespace ds
