#include "PackedRows.h"

#include "PrefetchForWriting.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace ds {

namespace {

// The layout of a row packed as values: its header, then its values. A value is a byte of its
// type, with the high bit set when a variant type follows, then its payload (none for NULL; the
// number, timestamp or GUID as stored; for text a 4-byte length and the bytes), then its variant
// type. The row is padded to RowAlignment.
using Header = std::uint64_t;
constexpr Header RawRow = Header{1} << 63;
using Length = std::uint32_t;
constexpr unsigned char VariantFollows = 0x80;

// How far ahead of the written end the cache lines are asked for: a few rows' worth, which
// arrive while the next row is read from the driver.
constexpr std::size_t PrefetchBytes = 1024;

std::size_t PayloadSize(const SqlValue& value) {
    switch (value.type) {
        case ValueType::Integer:
            return sizeof value.integer;
        case ValueType::Double:
            return sizeof value.real;
        case ValueType::Single:
            return sizeof value.single;
        case ValueType::Date:
        case ValueType::Time:
        case ValueType::Timestamp:
            return sizeof value.timestamp;
        case ValueType::Guid:
            return sizeof value.guid;
        case ValueType::Decimal:
        case ValueType::Text:
        case ValueType::Bytes:
            return sizeof(Length) + value.text.size();
        case ValueType::Null:
            return 0;
    }
    return 0;
}

template <typename T>
unsigned char* Put(unsigned char* out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

template <typename T>
const unsigned char* Take(const unsigned char* in, T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(static_cast<void*>(&value), in, sizeof value);
    return in + sizeof value;
}

unsigned char* PutValue(unsigned char* out, const SqlValue& value) {
    const bool variant = value.variant.known();
    *out++ = static_cast<unsigned char>(value.type) | (variant ? VariantFollows : 0);
    switch (value.type) {
        case ValueType::Integer:
            out = Put(out, value.integer);
            break;
        case ValueType::Double:
            out = Put(out, value.real);
            break;
        case ValueType::Single:
            out = Put(out, value.single);
            break;
        case ValueType::Date:
        case ValueType::Time:
        case ValueType::Timestamp:
            out = Put(out, value.timestamp);
            break;
        case ValueType::Guid:
            out = Put(out, value.guid);
            break;
        case ValueType::Decimal:
        case ValueType::Text:
        case ValueType::Bytes:
            out = Put(out, static_cast<Length>(value.text.size()));
            if (!value.text.empty()) {
                std::memcpy(out, value.text.data(), value.text.size());
            }
            out += value.text.size();
            break;
        case ValueType::Null:
            break;
    }
    if (variant) {
        out = Put(out, value.variant);
    }
    return out;
}

const unsigned char* TakeValue(const unsigned char* in, SqlValue& value) {
    const unsigned char head = *in++;
    value.type = static_cast<ValueType>(head & ~VariantFollows);
    switch (value.type) {
        case ValueType::Integer:
            in = Take(in, value.integer);
            break;
        case ValueType::Double:
            in = Take(in, value.real);
            break;
        case ValueType::Single:
            in = Take(in, value.single);
            break;
        case ValueType::Date:
        case ValueType::Time:
        case ValueType::Timestamp:
            in = Take(in, value.timestamp);
            break;
        case ValueType::Guid:
            in = Take(in, value.guid);
            break;
        case ValueType::Decimal:
        case ValueType::Text:
        case ValueType::Bytes: {
            Length length = 0;
            in = Take(in, length);
            value.text.assign(reinterpret_cast<const char*>(in), length);
            in += length;
            break;
        }
        case ValueType::Null:
            break;
    }
    value.variant = {};
    if ((head & VariantFollows) != 0) {
        in = Take(in, value.variant);
    }
    return in;
}

constexpr std::size_t Aligned(std::size_t size) {
    return (size + PackedRows::RowAlignment - 1) & ~(PackedRows::RowAlignment - 1);
}

}  // namespace

std::size_t PackedSize(const std::vector<SqlValue>& row) {
    std::size_t size = PackedRows::HeaderBytes;
    for (const SqlValue& value : row) {
        size += 1 + PayloadSize(value);
        if (value.variant.known()) {
            size += sizeof value.variant;
        }
    }
    return Aligned(size);
}

PackedRows::PackedRows(std::size_t capacityBytes)
    : capacity_(capacityBytes), bytes_(new unsigned char[capacityBytes]) {}

void PackedRows::append(const std::vector<SqlValue>& row, std::size_t packedSize) {
    unsigned char* out = Put(bytes_.get() + used_, static_cast<Header>(row.size()));
    for (const SqlValue& value : row) {
        out = PutValue(out, value);
    }
    endRow(packedSize);
}

void PackedRows::commitRaw(std::size_t size) {
    Put(bytes_.get() + used_, RawRow | static_cast<Header>(size));
    endRow(Aligned(HeaderBytes + size));
}

void PackedRows::endRow(std::size_t size) {
    used_ += size;
    ++rows_;
    prefetchAhead();
}

void PackedRows::prefetchAhead() {
    writeAhead_.advance(bytes_.get(), capacity_, used_, PrefetchBytes);
}

bool PackedRows::Reader::next(std::vector<SqlValue>& row) {
    if (row_ == rows_.rows_) {
        return false;
    }
    const unsigned char* const start = rows_.bytes_.get() + offset_;
    Header header = 0;
    const unsigned char* in = Take(start, header);
    if ((header & RawRow) != 0) {
        const auto size = static_cast<std::size_t>(header & ~RawRow);
        if (decoder_ == nullptr) {
            throw std::logic_error("A raw row is read without its engine's decoder");
        }
        decoder_->decode(in, size, row);
        in += size;
    } else {
        row.resize(static_cast<std::size_t>(header));
        for (SqlValue& value : row) {
            in = TakeValue(in, value);
        }
    }
    offset_ += Aligned(static_cast<std::size_t>(in - start));
    ++row_;
    return true;
}

}  // namespace ds
