// Little- and big-endian byte writing and bounded reading for the wire format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ds::tds {

// A message that does not follow the protocol: the session answers by closing the connection.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends to a byte buffer.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void u16be(std::uint16_t v);
    void u32be(std::uint32_t v);
    // The low `count` bytes of `v`, least significant first.
    void uintN(std::uint64_t v, int count);
    void bytes(std::string_view b) { out_.append(b); }

    // UTF-8 text as UTF-16LE, without length.
    void utf16(std::string_view utf8);
    // B_VARCHAR: one byte of UTF-16 code units, then the text.
    void bVarchar(std::string_view utf8);
    // US_VARCHAR: two bytes of UTF-16 code units, then the text.
    void usVarchar(std::string_view utf8);

    std::size_t size() const { return out_.size(); }
    // Overwrites two bytes at `pos` (little endian), for lengths known only at the end.
    void patchU16(std::size_t pos, std::uint16_t v);

private:
    std::string& out_;
};

// Reads from a byte range; every read past the end throws ProtocolError.
class ByteReader {
public:
    explicit ByteReader(std::string_view in) : in_(in) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::uint16_t u16be();
    std::uint32_t u32be();
    std::uint64_t uintN(int count);
    std::string_view bytes(std::size_t count);
    void skip(std::size_t count) { bytes(count); }

    // `units` UTF-16LE code units, returned as UTF-8.
    std::string utf16(std::size_t units);
    std::string bVarchar() { return utf16(u8()); }
    std::string usVarchar() { return utf16(u16()); }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

}  // namespace ds::tds
