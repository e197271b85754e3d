// Raw rows: a row that a database engine copied in the form its driver gave it, so that the
// reading thread only copies bytes, and the decoder that makes its values where it is used.
#pragma once

#include <cstddef>
#include <vector>

#include "SqlValue.h"

namespace ds {

// Room for one raw row: up to `size` bytes at `data`, aligned to 8.
struct RawRowRoom {
    unsigned char* data = nullptr;
    std::size_t size = 0;
};

// Makes the values of a raw row that an engine copied.
class RawRowDecoder {
public:
    virtual ~RawRowDecoder() = default;
    // `row` (resized, its buffers reused) from the `size` bytes at `data`, aligned to 8, as the
    // engine wrote them. Throws DatabaseError, naming the column, for a value that cannot be
    // made one (text that is not valid UTF-16, a time that does not parse).
    virtual void decode(const unsigned char* data, std::size_t size,
                        std::vector<SqlValue>& row) const = 0;
};

}  // namespace ds
