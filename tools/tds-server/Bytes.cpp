#include "Bytes.h"

#include "Utf16.h"

namespace ds::tds {

void ByteWriter::u16(std::uint16_t v) {
    uintN(v, 2);
}

void ByteWriter::u32(std::uint32_t v) {
    uintN(v, 4);
}

void ByteWriter::u64(std::uint64_t v) {
    uintN(v, 8);
}

void ByteWriter::u16be(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
}

void ByteWriter::u32be(std::uint32_t v) {
    u16be(static_cast<std::uint16_t>(v >> 16));
    u16be(static_cast<std::uint16_t>(v));
}

void ByteWriter::uintN(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) {
        u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void ByteWriter::utf16(std::string_view utf8) {
    out_.append(Utf8ToUtf16(utf8));
}

void ByteWriter::bVarchar(std::string_view utf8) {
    std::string wide = Utf8ToUtf16(utf8);
    if (wide.size() / 2 > 0xFF) {
        wide.resize(0xFF * 2);
    }
    u8(static_cast<std::uint8_t>(wide.size() / 2));
    out_.append(wide);
}

void ByteWriter::usVarchar(std::string_view utf8) {
    std::string wide = Utf8ToUtf16(utf8);
    if (wide.size() / 2 > 0xFFFF) {
        wide.resize(0xFFFF * 2);
    }
    u16(static_cast<std::uint16_t>(wide.size() / 2));
    out_.append(wide);
}

void ByteWriter::patchU16(std::size_t pos, std::uint16_t v) {
    out_[pos] = static_cast<char>(v & 0xFF);
    out_[pos + 1] = static_cast<char>(v >> 8);
}

std::uint8_t ByteReader::u8() {
    return static_cast<std::uint8_t>(bytes(1)[0]);
}

std::uint16_t ByteReader::u16() {
    return static_cast<std::uint16_t>(uintN(2));
}

std::uint32_t ByteReader::u32() {
    return static_cast<std::uint32_t>(uintN(4));
}

std::uint64_t ByteReader::u64() {
    return uintN(8);
}

std::uint16_t ByteReader::u16be() {
    std::uint16_t hi = u8();
    return static_cast<std::uint16_t>((hi << 8) | u8());
}

std::uint32_t ByteReader::u32be() {
    std::uint32_t hi = u16be();
    return (hi << 16) | u16be();
}

std::uint64_t ByteReader::uintN(int count) {
    std::string_view b = bytes(static_cast<std::size_t>(count));
    std::uint64_t v = 0;
    for (int i = count - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    }
    return v;
}

std::string_view ByteReader::bytes(std::size_t count) {
    if (count > remaining()) {
        throw ProtocolError("message ends too early");
    }
    std::string_view b = in_.substr(pos_, count);
    pos_ += count;
    return b;
}

std::string ByteReader::utf16(std::size_t units) {
    return Utf16ToUtf8(bytes(units * 2));
}

}  // namespace ds::tds
