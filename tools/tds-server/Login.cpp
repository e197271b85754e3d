/*
 * Decodes the two messages that open a TDS session and builds the answer to the first. Both
 * messages hold a table of offsets and lengths that point into the same payload, so each entry is
 * checked against the payload size before its data is taken. PRELOGIN numbers are big-endian and
 * LOGIN7 numbers little-endian, hence the different reader calls.
 */
#include "Login.h"

#include "Bytes.h"
#include "Utf16.h"

namespace ds::tds {

namespace {

namespace option {
constexpr std::uint8_t Version = 0;
constexpr std::uint8_t Encryption = 1;
constexpr std::uint8_t InstOpt = 2;
constexpr std::uint8_t ThreadId = 3;
constexpr std::uint8_t Mars = 4;
constexpr std::uint8_t Terminator = 0xFF;
}  // namespace option

constexpr std::uint8_t EncryptNotSupported = 2;
constexpr std::uint8_t FlagIntegratedSecurity = 0x80;  // OptionFlags2
constexpr std::uint8_t FlagExtension = 0x10;           // OptionFlags3

}  // namespace

// Walks the option table up to the terminator. Options other than encryption and MARS are checked
// for their bounds and then ignored.
PreloginRequest ParsePrelogin(std::string_view payload) {
    PreloginRequest request;
    ByteReader r(payload);
    for (;;) {
        std::uint8_t token = r.u8();
        if (token == option::Terminator) {
            break;
        }
        std::uint16_t offset = r.u16be();
        std::uint16_t length = r.u16be();
        // Added as size_t, because two 16-bit values can reach 131070 and would wrap in 16 bits.
        if (static_cast<std::size_t>(offset) + length > payload.size()) {
            throw ProtocolError("PRELOGIN option outside the message");
        }
        std::string_view data = payload.substr(offset, length);
        // An option without data leaves the default of PreloginRequest in place.
        if (token == option::Encryption && length >= 1) {
            request.encryption = static_cast<std::uint8_t>(data[0]);
        } else if (token == option::Mars && length >= 1) {
            request.mars = data[0] != 0;
        }
    }
    return request;
}

std::string BuildPreloginResponse(std::uint32_t serverVersion, std::uint16_t subBuild) {
    struct Option {
        std::uint8_t token;
        std::string data;
    };
    std::string version;
    ByteWriter v(version);
    v.u32be(serverVersion);
    v.u16be(subBuild);
    const Option options[] = {
        {option::Version, version},
        {option::Encryption, std::string(1, static_cast<char>(EncryptNotSupported))},
        {option::InstOpt, std::string(1, '\0')},
        {option::ThreadId, std::string()},
        {option::Mars, std::string(1, '\0')},
    };
    std::string out;
    ByteWriter w(out);
    // Data starts behind the table: five options of 5 bytes (token, offset, length) and the
    // terminator make 26. The version takes 6 bytes, so encryption is at 32. The data must then be
    // written in the order of the table.
    std::size_t offset = std::size(options) * 5 + 1;
    for (const Option& o : options) {
        w.u8(o.token);
        w.u16be(static_cast<std::uint16_t>(offset));
        w.u16be(static_cast<std::uint16_t>(o.data.size()));
        offset += o.data.size();
    }
    w.u8(option::Terminator);
    for (const Option& o : options) {
        w.bytes(o.data);
    }
    return out;
}

std::string ObfuscatePassword(std::string_view utf16) {
    std::string out(utf16);
    for (char& c : out) {
        auto b = static_cast<std::uint8_t>(c);
        // 'A' is 0x41, swapped 0x14, and XOR 0xA5 gives 0xB1.
        b = static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5);
        c = static_cast<char>(b);
    }
    return out;
}

std::string RevealPassword(std::string_view obfuscated) {
    std::string out(obfuscated);
    for (char& c : out) {
        auto b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ 0xA5);
        c = static_cast<char>(static_cast<std::uint8_t>((b << 4) | (b >> 4)));
    }
    return out;
}

LoginRequest ParseLogin7(std::string_view payload) {
    ByteReader r(payload);
    LoginRequest login;
    std::uint32_t length = r.u32();
    // The fixed fields take 36 bytes, and at least one offset and length pair of 4 bytes must
    // follow.
    if (length > payload.size() || length < 36 + 4) {
        throw ProtocolError("bad LOGIN7 length");
    }
    login.tdsVersion = r.u32();
    login.packetSize = r.u32();
    r.skip(4 + 4 + 4);  // client program version, process id, connection id
    r.u8();             // OptionFlags1
    login.integratedSecurity = (r.u8() & FlagIntegratedSecurity) != 0;
    r.u8();  // TypeFlags
    login.featureExtension = (r.u8() & FlagExtension) != 0;
    r.skip(4 + 4);  // client time zone, LCID

    // Reads the next offset and length pair, so the calls below must keep the order of the
    // message. The length counts UTF-16 units: 3 units are 6 bytes.
    auto field = [&](bool password = false) {
        std::uint16_t offset = r.u16();
        std::uint16_t units = r.u16();
        std::size_t bytes = static_cast<std::size_t>(units) * 2;
        if (offset + bytes > payload.size()) {
            throw ProtocolError("LOGIN7 field outside the message");
        }
        std::string_view data = payload.substr(offset, bytes);
        // The password is revealed byte by byte before it is decoded as UTF-16. The revealed text
        // is a temporary that lives until the conversion is done.
        return Utf16ToUtf8(password ? std::string_view(RevealPassword(data)) : data);
    };
    login.hostName = field();
    login.userName = field();
    login.password = field(true);
    login.appName = field();
    login.serverName = field();
    // Skipping this pair keeps the reader in step for the library name.
    r.skip(4);  // extension offset (or unused)
    login.library = field();
    login.language = field();
    login.database = field();
    return login;
}

}  // namespace ds::tds
