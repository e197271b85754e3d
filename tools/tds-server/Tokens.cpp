/*
 * Encodes the tokens of a response by appending them to the caller's buffer. Tokens with a length
 * field are built in a local string first, because the length comes before the content. The
 * functions keep no state between calls, so putting tokens in a valid order is up to the session
 * code.
 */
#include "Tokens.h"

namespace ds::tds {

void WriteMessage(ByteWriter& out, std::uint8_t tokenType, const ServerMessage& message,
                  std::string_view serverName) {
    std::string body;
    ByteWriter b(body);
    b.u32(static_cast<std::uint32_t>(message.number));
    b.u8(static_cast<std::uint8_t>(message.state));
    b.u8(static_cast<std::uint8_t>(message.severity));
    b.usVarchar(message.text);
    b.bVarchar(serverName);
    b.bVarchar(message.procName);
    b.u32(static_cast<std::uint32_t>(message.line));
    out.u8(tokenType);
    // The length counts the body alone, without the token byte and the length field itself.
    out.u16(static_cast<std::uint16_t>(body.size()));
    out.bytes(body);
}

void WriteDone(ByteWriter& out, std::uint8_t tokenType, std::uint16_t status, std::uint16_t curCmd,
               std::uint64_t rowCount) {
    out.u8(tokenType);
    out.u16(status);
    out.u16(curCmd);
    out.u64(rowCount);
}

void WriteEnvChange(ByteWriter& out, std::uint8_t type, std::string_view newValue,
                    std::string_view oldValue) {
    std::string body;
    ByteWriter b(body);
    b.u8(type);
    b.bVarchar(newValue);
    b.bVarchar(oldValue);
    out.u8(token::EnvChange);
    out.u16(static_cast<std::uint16_t>(body.size()));
    out.bytes(body);
}

void WriteCollationChange(ByteWriter& out, const Collation& collation) {
    out.u8(token::EnvChange);
    // The length is 8: the type byte, the length of the new value, its five bytes, and the zero
    // length of the old value.
    out.u16(1 + 1 + 5 + 1);
    out.u8(envchange::Collation);
    out.u8(5);
    for (std::uint8_t b : collation.wire) {
        out.u8(b);
    }
    out.u8(0);  // no old value
}

void WriteLoginAck(ByteWriter& out, std::uint32_t tdsVersion, std::string_view programName,
                   std::uint32_t programVersion) {
    std::string body;
    ByteWriter b(body);
    b.u8(1);  // interface: T-SQL
    // Versions go out with the high byte first, so 0x74000004 is sent as 74 00 00 04, unlike the
    // little endian integers elsewhere.
    b.u32be(tdsVersion);
    b.bVarchar(programName);
    b.u32be(programVersion);
    out.u8(token::LoginAck);
    out.u16(static_cast<std::uint16_t>(body.size()));
    out.bytes(body);
}

void WriteEmptyFeatureExtAck(ByteWriter& out) {
    out.u8(token::FeatureExtAck);
    out.u8(0xFF);  // terminator: no feature acknowledged
}

void WriteReturnStatus(ByteWriter& out, std::int32_t status) {
    out.u8(token::ReturnStatus);
    out.u32(static_cast<std::uint32_t>(status));
}

void WriteIntReturnValue(ByteWriter& out, std::uint16_t ordinal, std::string_view name,
                         std::int32_t value) {
    out.u8(token::ReturnValue);
    out.u16(ordinal);
    out.bVarchar(name);
    out.u8(0x01);  // output parameter
    out.u32(0);    // user type
    out.u16(0x0001);
    out.u8(0x26);  // INTN
    // The first 4 is the maximum size declared by the type and the second is the actual size of
    // this value; INTN needs both before the data.
    out.u8(4);
    out.u8(4);
    out.u32(static_cast<std::uint32_t>(value));
}

void WriteColMetadata(ByteWriter& out, const std::vector<ResultColumn>& columns,
                      const Collation& collation) {
    out.u8(token::ColMetadata);
    // The column count is sent once here. Rows do not repeat it, so WriteRow() must be given the
    // same columns.
    out.u16(static_cast<std::uint16_t>(columns.size()));
    for (const ResultColumn& c : columns) {
        WriteColumnMetadata(out, c, collation);
    }
}

void WriteRow(ByteWriter& out, const std::vector<ResultColumn>& columns,
              const std::vector<SqlValue>& row, const Collation& collation) {
    // The row is encoded aside and appended when complete. If encoding a value throws, `out` holds
    // no partial row, and the error token that follows starts at a token boundary.
    std::string body;
    ByteWriter b(body);
    b.u8(token::Row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        static const SqlValue null;
        // A row with fewer values than columns is filled up with a default SqlValue, since the
        // client expects a value for each column; surplus values are ignored.
        WriteColumnValue(b, columns[i], i < row.size() ? row[i] : null, collation);
    }
    out.bytes(body);
}

}  // namespace ds::tds
