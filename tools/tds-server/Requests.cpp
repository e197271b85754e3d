/*
 * Decodes the requests a client sends after login: SQL batches and remote procedure calls. Both
 * begin with a block of headers that is skipped; a batch is then plain UTF-16 text, while a call
 * is a procedure name or number followed by typed parameters. Parameter values are turned into
 * text, with nullopt for NULL. KnownProcedure tells which procedure a call means, and
 * MarkersToQuestionMarks rewrites named markers to "?" and notes which parameter each one takes.
 */
#include "Requests.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "AsciiText.h"
#include "Bytes.h"
#include "Utf16.h"
#include "ValueText.h"

namespace ds::tds {

namespace {

constexpr std::uint64_t PlpNull = 0xFFFFFFFFFFFFFFFFull;

// Expects the reader at the start of the payload. The total counts its own 4 bytes, so it is read
// through a second reader and then skipped as a whole; less than 4 cannot be right.
void SkipAllHeaders(ByteReader& r, std::string_view payload) {
    if (payload.size() < 4) {
        throw ProtocolError("request without headers");
    }
    ByteReader peek(payload);
    std::uint32_t total = peek.u32();
    if (total < 4 || total > payload.size()) {
        throw ProtocolError("bad ALL_HEADERS length");
    }
    r.skip(total);
}

// Reads a value sent in chunks, each behind its length, up to a chunk of length 0: chunks of 3, 2
// and 0 give 5 bytes. The total only serves to recognise NULL, so a value of unannounced length is
// read the same way.
std::string ReadPlp(ByteReader& r, bool& isNull) {
    std::uint64_t total = r.u64();
    isNull = total == PlpNull;
    std::string data;
    if (isNull) {
        return data;
    }
    for (;;) {
        std::uint32_t chunk = r.u32();
        if (chunk == 0) {
            break;
        }
        data.append(r.bytes(chunk));
    }
    return data;
}

// Looks for an exact match of the five bytes first, then for a looser one, and otherwise gives the
// fallback. The wire view must hold at least five bytes; the callers read exactly that many.
const Collation& CollationOf(std::string_view wire, const Collation& fallback) {
    for (const char* name :
         {"SQL_Latin1_General_CP1_CI_AS", "Latin1_General_CI_AS", "Chinese_PRC_CI_AS"}) {
        const Collation* c = FindCollation(name);
        if (c && std::memcmp(c->wire.data(), wire.data(), 5) == 0) {
            return *c;
        }
    }
    // Only the LCID and the sort id decide the code page.
    for (const char* name : {"SQL_Latin1_General_CP1_CI_AS", "Chinese_PRC_CI_AS"}) {
        const Collation* c = FindCollation(name);
        // Bytes 2 and 3 and the upper half of byte 1 are left out, so a collation that differs
        // from Chinese_PRC_CI_AS only there still finds it.
        if (c && c->wire[0] == static_cast<std::uint8_t>(wire[0]) &&
            (c->wire[1] & 0x0F) == (static_cast<std::uint8_t>(wire[1]) & 0x0F) &&
            c->wire[4] == static_cast<std::uint8_t>(wire[4])) {
            return *c;
        }
    }
    return fallback;
}

std::string SignedIntegerText(std::uint64_t raw, int bytes, bool isSigned) {
    if (!isSigned) {
        return std::to_string(raw);
    }
    // Moves the sign bit of the value to the top and back to extend it: 0xFFFE in 2 bytes is
    // shifted by 48 and becomes -2.
    int shift = 64 - 8 * bytes;
    auto v = static_cast<std::int64_t>(raw << shift) >> shift;
    return std::to_string(v);
}

// The bytes 39 30 are 12345, which with scale 2 gives "123.45". An empty magnitude gives zero.
std::string DecimalText(std::string_view magnitude, bool negative, int scale) {
    // Little-endian magnitude to decimal digits by repeated division by ten.
    std::string bytes(magnitude);
    std::string digits;
    bool nonZero = true;
    while (nonZero) {
        unsigned remainder = 0;
        nonZero = false;
        // Starts at the most significant byte. The remainder is below 10, so v is at most 2559 and
        // the quotient fits in a byte again.
        for (std::size_t i = bytes.size(); i-- > 0;) {
            unsigned v = (remainder << 8) | static_cast<unsigned char>(bytes[i]);
            bytes[i] = static_cast<char>(v / 10);
            remainder = v % 10;
            nonZero = nonZero || bytes[i] != 0;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
    // Keeps at least one digit before the point: 5 with scale 2 is padded to "005" and becomes
    // "0.05".
    while (static_cast<int>(digits.size()) <= scale) {
        digits.insert(digits.begin(), '0');
    }
    if (scale > 0) {
        digits.insert(digits.end() - scale, '.');
    }
    // A zero sent with a negative sign is written without the minus.
    bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return (negative && !zero ? "-" : "") + digits;
}

// A 4-byte value stays a float up to the formatting, since widened to double 0.1 would read
// 0.10000000149011612.
std::string FloatText(std::uint64_t raw, int bytes) {
    std::string out;
    if (bytes == 4) {
        float f;
        auto bits = static_cast<std::uint32_t>(raw);
        std::memcpy(&f, &bits, sizeof f);
        AppendShortest(out, f);
    } else {
        double d;
        std::memcpy(&d, &raw, sizeof d);
        AppendShortest(out, d);
    }
    return out;
}

// Kept apart from ProtocolError: the message may be well formed and merely use a type that is not
// read here, such as DATE (0x28).
[[noreturn]] void Unsupported(std::uint8_t type) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", type);
    throw std::invalid_argument(std::string("parameter type ") + hex + " is not supported");
}

// Reads TYPE_INFO and the value that follows it.
std::optional<std::string> ReadTypedValue(ByteReader& r, const Collation& fallback) {
    // Each case must consume its type information and value to the last byte, because the next
    // parameter starts right behind. The fixed-size types have no length byte and cannot be NULL;
    // the others give a maximum size first and then the actual one.
    std::uint8_t type = r.u8();
    switch (type) {
        case 0x1F:  // NULLTYPE
            return std::nullopt;
        case 0x30:
            return std::to_string(r.u8());
        case 0x32:
            return std::to_string(r.u8() != 0 ? 1 : 0);
        case 0x34:
            return SignedIntegerText(r.uintN(2), 2, true);
        case 0x38:
            return SignedIntegerText(r.uintN(4), 4, true);
        case 0x7F:
            return SignedIntegerText(r.uintN(8), 8, true);
        case 0x3B:
            return FloatText(r.uintN(4), 4);
        case 0x3E:
            return FloatText(r.uintN(8), 8);
        case 0x26:    // INTN
        case 0x68: {  // BITN
            r.u8();
            std::uint8_t len = r.u8();
            if (len == 0) {
                return std::nullopt;
            }
            if (len != 1 && len != 2 && len != 4 && len != 8) {
                throw ProtocolError("bad integer length");
            }
            std::uint64_t raw = r.uintN(len);
            if (type == 0x68) {
                return std::to_string(raw != 0 ? 1 : 0);
            }
            // A single byte is a tinyint, which is unsigned: 0xFF is 255, while 0xFFFF in two
            // bytes is -1.
            return SignedIntegerText(raw, len, len != 1);
        }
        case 0x6D: {  // FLTN
            r.u8();
            std::uint8_t len = r.u8();
            if (len == 0) {
                return std::nullopt;
            }
            if (len != 4 && len != 8) {
                throw ProtocolError("bad float length");
            }
            return FloatText(r.uintN(len), len);
        }
        case 0x6A:
        case 0x6C: {  // DECIMALN, NUMERICN
            r.u8();
            r.u8();  // precision
            int scale = r.u8();
            std::uint8_t len = r.u8();
            if (len == 0) {
                return std::nullopt;
            }
            // The sign byte is 0 for negative and counts in the length, so a length of 5 leaves 4
            // bytes of magnitude.
            bool negative = r.u8() == 0;
            return DecimalText(r.bytes(len - 1u), negative, scale);
        }
        case 0x6E: {  // MONEYN
            r.u8();
            std::uint8_t len = r.u8();
            if (len == 0) {
                return std::nullopt;
            }
            std::int64_t v = 0;
            if (len == 8) {
                // Money counts ten-thousandths. The 8-byte form sends its high half first, each
                // half little-endian, so it cannot be read as one 64-bit number.
                std::uint64_t hi = r.u32();
                std::uint64_t lo = r.u32();
                v = static_cast<std::int64_t>((hi << 32) | lo);
            } else if (len == 4) {
                v = static_cast<std::int32_t>(r.u32());
            } else {
                throw ProtocolError("bad money length");
            }
            bool negative = v < 0;
            // Negated as unsigned, because the lowest 64-bit value has no positive counterpart. An
            // amount of -15000 gives 15000 and reads "-1.5000".
            std::uint64_t magnitude =
                negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            std::string le;
            for (int i = 0; i < 8; ++i) {
                le.push_back(static_cast<char>(magnitude >> (8 * i)));
            }
            return DecimalText(le, negative, 4);
        }
        case 0xA7:
        case 0xAF:    // BIGVARCHAR, BIGCHAR
        case 0xE7:    // NVARCHAR
        case 0xEF:    // NCHAR
        case 0xA5:    // BIGVARBINARY
        case 0xAD: {  // BIGBINARY
            std::uint16_t maxLength = r.u16();
            bool wide = type == 0xE7 || type == 0xEF;
            bool binary = type == 0xA5 || type == 0xAD;
            const Collation* collation = &fallback;
            // NVARCHAR and NCHAR carry the five collation bytes too. They must be read even though
            // UTF-16 text has no use for them.
            if (!binary) {
                collation = &CollationOf(r.bytes(5), fallback);
            }
            std::string data;
            // A maximum of 0xFFFF marks a "(max)" type, whose value comes in chunks. Otherwise a
            // 2-byte length precedes the data, where 0xFFFF is NULL and 0 an empty value.
            if (maxLength == 0xFFFF) {
                bool isNull = false;
                data = ReadPlp(r, isNull);
                if (isNull) {
                    return std::nullopt;
                }
            } else {
                std::uint16_t len = r.u16();
                if (len == 0xFFFF) {
                    return std::nullopt;
                }
                data = r.bytes(len);
            }
            if (wide) {
                return Utf16ToUtf8(data);
            }
            return binary ? data : DecodeText(*collation, data);
        }
        case 0x23:
        case 0x63:    // TEXT, NTEXT
        case 0x22: {  // IMAGE
            r.u32();
            const Collation* collation = &fallback;
            if (type != 0x22) {
                collation = &CollationOf(r.bytes(5), fallback);
            }
            std::uint32_t len = r.u32();
            // These types mark NULL by a length of all ones; 0 is an empty value.
            if (len == 0xFFFFFFFF) {
                return std::nullopt;
            }
            std::string_view data = r.bytes(len);
            if (type == 0x63) {
                return Utf16ToUtf8(data);
            }
            return type == 0x22 ? std::string(data) : DecodeText(*collation, data);
        }
        case 0x24: {  // GUID
            r.u8();
            std::uint8_t len = r.u8();
            if (len == 0) {
                return std::nullopt;
            }
            if (len != 16) {
                throw ProtocolError("bad GUID length");
            }
            // The first three groups are little-endian numbers and the last eight bytes stand in
            // order: 33 22 11 00 at the start is the group 00112233.
            ByteReader g(r.bytes(16));
            SqlGuid guid;
            guid.data1 = g.u32();
            guid.data2 = g.u16();
            guid.data3 = g.u16();
            for (auto& b : guid.data4) {
                b = g.u8();
            }
            std::string out;
            AppendGuid(out, guid);
            return out;
        }
        default:
            Unsupported(type);
    }
}

// Bytes from 0x80 up count as name characters, so a name with non-ASCII letters in UTF-8 is not
// cut in the middle.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '#' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string ParseSqlBatch(std::string_view payload) {
    ByteReader r(payload);
    SkipAllHeaders(r, payload);
    // UTF-16 units take two bytes, so an odd rest would lose its last byte in the division below.
    if (r.remaining() % 2 != 0) {
        throw ProtocolError("batch text of odd length");
    }
    return r.utf16(r.remaining() / 2);
}

// Gives either procId or procName, never both, and the parameters in the order sent. An error in
// one parameter gives up the whole request.
RpcRequest ParseRpc(std::string_view payload, const Collation& fallback) {
    ByteReader r(payload);
    SkipAllHeaders(r, payload);
    RpcRequest request;
    std::uint16_t nameLength = r.u16();
    // A name length of 0xFFFF says that a procedure number follows in place of a name.
    if (nameLength == 0xFFFF) {
        request.procId = r.u16();
    } else {
        request.procName = r.utf16(nameLength);
    }
    r.u16();  // option flags
    while (!r.atEnd()) {
        // A batch flag ends the first call; further calls of the same request are not served.
        std::string_view rest = payload.substr(r.position(), 1);
        // The byte is only looked at, not consumed: when it is no batch flag, it is the name
        // length of the next parameter.
        auto next = static_cast<std::uint8_t>(rest[0]);
        if (next == 0x80 || next == 0xFF || next == 0xFE) {
            break;
        }
        RpcParameter p;
        p.name = r.bVarchar();
        // The lowest status bit marks a parameter passed by reference, that is, an output
        // parameter.
        p.output = (r.u8() & 0x01) != 0;
        p.value = ReadTypedValue(r, fallback);
        request.parameters.push_back(std::move(p));
    }
    return request;
}

// A number sent by the client is returned as it is, known or not; only names are looked up, and an
// unknown one gives nullopt.
std::optional<std::uint16_t> KnownProcedure(const RpcRequest& request) {
    if (request.procId) {
        return request.procId;
    }
    std::string_view name = request.procName;
    for (std::string_view prefix : {"sys.", "master..", "master.sys.", "master.dbo."}) {
        // At most one prefix is removed, and only if something is left behind it:
        // "master..sp_execute" is looked up as "sp_execute".
        if (name.size() > prefix.size() && SameAscii(name.substr(0, prefix.size()), prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    static constexpr struct {
        std::string_view name;
        std::uint16_t id;
    } known[] = {{"sp_executesql", proc::ExecuteSql},
                 {"sp_prepare", proc::Prepare},
                 {"sp_execute", proc::Execute},
                 {"sp_prepexec", proc::PrepExec},
                 {"sp_unprepare", proc::Unprepare}};
    for (const auto& k : known) {
        if (SameAscii(k.name, name)) {
            return k.id;
        }
    }
    return std::nullopt;
}

// With the names "@a" and "@b", "x=@b and y=@a or z=@b" becomes "x=? and y=? or z=?" and order
// receives 1, 0, 1. The names must include their "@". Entries are appended to order, so the caller
// passes it in empty. Quoted text and comments are copied unchanged, since an "@" in them is no
// marker.
std::string MarkersToQuestionMarks(std::string_view text, const std::vector<std::string>& names,
                                   std::vector<std::size_t>& order) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    auto copyQuoted = [&](char close) {
        // Copies up to and including the closing character; a doubled one stays inside.
        out.push_back(text[i++]);
        // A quote that is never closed runs to the end of the text.
        while (i < text.size()) {
            char c = text[i++];
            out.push_back(c);
            if (c == close) {
                if (i < text.size() && text[i] == close) {
                    out.push_back(text[i++]);
                } else {
                    return;
                }
            }
        }
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '\'') {
            copyQuoted('\'');
        } else if (c == '"') {
            copyQuoted('"');
        } else if (c == '[') {
            copyQuoted(']');
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            // Stops before the line feed, which the next turn of the loop copies.
            std::size_t end = text.find('\n', i);
            end = end == std::string_view::npos ? text.size() : end;
            out.append(text.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            // Block comments nest in T-SQL.
            int depth = 0;
            std::size_t start = i;
            while (i < text.size()) {
                if (text.compare(i, 2, "/*") == 0) {
                    ++depth;
                    i += 2;
                } else if (text.compare(i, 2, "*/") == 0) {
                    i += 2;
                    if (--depth == 0) {
                        break;
                    }
                } else {
                    ++i;
                }
            }
            out.append(text.substr(start, i - start));
        } else if (c == '@' && (i == 0 || !IsNameChar(text[i - 1]))) {
            // An "@" right behind a name character belongs to that name, as in "a@b", and never
            // gets here.
            std::size_t end = i + 1;
            // Takes the longest name, so "@P10" is not mistaken for "@P1" followed by a 0. A
            // second "@" is a name character as well, which keeps "@@ROWCOUNT" in one piece.
            while (end < text.size() && IsNameChar(text[end])) {
                ++end;
            }
            std::string_view name = text.substr(i, end - i);
            std::size_t found = names.size();
            for (std::size_t k = 0; k < names.size(); ++k) {
                if (SameAscii(names[k], name)) {
                    found = k;
                    break;
                }
            }
            if (found < names.size()) {
                out.push_back('?');
                order.push_back(found);
            } else {
                // A name that is not among the parameters, such as a variable declared in the text
                // itself, stays as written.
                out.append(name);
            }
            i = end;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace ds::tds
