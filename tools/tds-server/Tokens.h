// Writers of the response tokens: login acknowledgement, environment changes, messages, results
// and completion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Bytes.h"
#include "Collation.h"
#include "SqlValue.h"
#include "WireValue.h"

namespace ds::tds {

namespace token {
inline constexpr std::uint8_t ReturnStatus = 0x79;
inline constexpr std::uint8_t ColMetadata = 0x81;
inline constexpr std::uint8_t Error = 0xAA;
inline constexpr std::uint8_t Info = 0xAB;
inline constexpr std::uint8_t ReturnValue = 0xAC;
inline constexpr std::uint8_t LoginAck = 0xAD;
inline constexpr std::uint8_t FeatureExtAck = 0xAE;
inline constexpr std::uint8_t Row = 0xD1;
inline constexpr std::uint8_t EnvChange = 0xE3;
inline constexpr std::uint8_t Done = 0xFD;
inline constexpr std::uint8_t DoneProc = 0xFE;
inline constexpr std::uint8_t DoneInProc = 0xFF;
}  // namespace token

namespace done {
inline constexpr std::uint16_t Final = 0x0000;
inline constexpr std::uint16_t More = 0x0001;
inline constexpr std::uint16_t Error = 0x0002;
inline constexpr std::uint16_t Count = 0x0010;
inline constexpr std::uint16_t Attention = 0x0020;
inline constexpr std::uint16_t ServerError = 0x0100;
}  // namespace done

namespace envchange {
inline constexpr std::uint8_t Database = 1;
inline constexpr std::uint8_t Language = 2;
inline constexpr std::uint8_t PacketSize = 4;
inline constexpr std::uint8_t Collation = 7;
}  // namespace envchange

// The statement kind reported in DONE tokens for a SELECT.
inline constexpr std::uint16_t CurCmdSelect = 0xC1;

// An ERROR or INFO message as SQL Server sends it.
struct ServerMessage {
    int number = 0;
    int state = 1;
    int severity = 16;  // "class": 10 and below are informational
    std::string text;
    std::string procName;
    int line = 1;
};

void WriteMessage(ByteWriter& out, std::uint8_t tokenType, const ServerMessage& message,
                  std::string_view serverName);
void WriteDone(ByteWriter& out, std::uint8_t tokenType, std::uint16_t status, std::uint16_t curCmd,
               std::uint64_t rowCount);
// An environment change whose values are texts (database, language, packet size).
void WriteEnvChange(ByteWriter& out, std::uint8_t type, std::string_view newValue,
                    std::string_view oldValue);
void WriteCollationChange(ByteWriter& out, const Collation& collation);
void WriteLoginAck(ByteWriter& out, std::uint32_t tdsVersion, std::string_view programName,
                   std::uint32_t programVersion);
// Acknowledges a feature extension block without accepting any feature.
void WriteEmptyFeatureExtAck(ByteWriter& out);
void WriteReturnStatus(ByteWriter& out, std::int32_t status);
// An output parameter holding an int.
void WriteIntReturnValue(ByteWriter& out, std::uint16_t ordinal, std::string_view name,
                         std::int32_t value);
void WriteColMetadata(ByteWriter& out, const std::vector<ResultColumn>& columns,
                      const Collation& collation);
// A ROW token; every value goes through WriteColumnValue, so a value that does not fit its
// column throws ValueError before anything of the row is written to `out`.
void WriteRow(ByteWriter& out, const std::vector<ResultColumn>& columns,
              const std::vector<SqlValue>& row, const Collation& collation);

}  // namespace ds::tds
