// Client requests after login: SQL batches and RPC calls, decoded into statement text and
// parameter values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Collation.h"

namespace ds::tds {

// The text of a SQL batch (ALL_HEADERS skipped). Throws ProtocolError.
std::string ParseSqlBatch(std::string_view payload);

// Well-known procedure ids of RPC requests.
namespace proc {
inline constexpr std::uint16_t ExecuteSql = 10;
inline constexpr std::uint16_t Prepare = 11;
inline constexpr std::uint16_t Execute = 12;
inline constexpr std::uint16_t PrepExec = 13;
inline constexpr std::uint16_t Unprepare = 15;
}  // namespace proc

struct RpcParameter {
    std::string name;  // "@P1", or empty for a positional value
    bool output = false;
    std::optional<std::string> value;  // as text (UTF-8); nullopt is NULL
};

struct RpcRequest {
    std::optional<std::uint16_t> procId;  // set when called by id
    std::string procName;                 // set when called by name
    std::vector<RpcParameter> parameters;
};

// Decodes the first call of an RPC request. Values of char, varchar and text parameters are read
// in the code page of their collation (`fallback` when it is unknown). Parameter types other
// than integers, bit, decimals, floats, character and binary types throw std::invalid_argument
// (a request the server answers with an error); framing faults throw ProtocolError.
RpcRequest ParseRpc(std::string_view payload, const Collation& fallback);

// The procedure id of a call, also when it was called by the name of a known procedure.
std::optional<std::uint16_t> KnownProcedure(const RpcRequest& request);

// A statement with "@P1"-style parameter markers turned back into "?" markers: each marker
// outside literals, quoted names and comments whose name is in `names` becomes "?", and the
// position in `names` of each marker, in text order, is appended to `order`.
std::string MarkersToQuestionMarks(std::string_view text, const std::vector<std::string>& names,
                                   std::vector<std::size_t>& order);

}  // namespace ds::tds
