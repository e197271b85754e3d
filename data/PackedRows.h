// Rows of values copied into one flat buffer, and read back from it in order: a batch of rows
// that one thread hands to another without either touching the other's value buffers.
//
// The writer asks for the cache lines ahead of where it writes, so that, refilling a buffer that
// the reader has read, it does not wait for those lines to come back from the reader's core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
    std::size_t rowCount() const { return rows_; }
    std::size_t byteCount() const { return used_; }
    bool empty() const { return rows_ == 0; }
    void clear() {
        used_ = 0;
        prefetched_ = 0;
        rows_ = 0;
    }

    // Reads the rows in the order they were appended.
    class Reader {
    public:
        explicit Reader(const PackedRows& rows) : rows_(rows) {}
        // The next row into `row`, reusing its values' buffers; false after the last one.
        bool next(std::vector<SqlValue>& row);

    private:
        const PackedRows& rows_;
        std::size_t offset_ = 0;
        std::size_t row_ = 0;
    };

private:
    void prefetchAhead();

    std::size_t capacity_;
    // Not initialised: pages are only touched as rows are written.
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t used_ = 0;
    std::size_t prefetched_ = 0;  // bytes asked for ahead of `used_`
    std::size_t rows_ = 0;
};

// The bytes a packed copy of `row` takes. Text longer than 4 GiB is never packed.
std::size_t PackedSize(const std::vector<SqlValue>& row);

}  // namespace ds
