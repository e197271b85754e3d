// The start of a session: PRELOGIN (this server never encrypts) and LOGIN7.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ds::tds {

// What a client asked for in its PRELOGIN.
struct PreloginRequest {
    std::uint8_t encryption = 0;  // 0 off, 1 on, 2 not supported, 3 required
    bool mars = false;
};

PreloginRequest ParsePrelogin(std::string_view payload);

// The server's PRELOGIN answer: its version, encryption not supported, no instance, no MARS.
std::string BuildPreloginResponse(std::uint32_t serverVersion, std::uint16_t subBuild);

struct LoginRequest {
    std::uint32_t tdsVersion = 0;
    std::uint32_t packetSize = 0;
    bool featureExtension = false;
    bool integratedSecurity = false;
    std::string hostName;
    std::string userName;
    std::string password;
    std::string appName;
    std::string serverName;
    std::string library;
    std::string language;
    std::string database;
};

// Decodes a LOGIN7 message, the password's obfuscation undone. Throws ProtocolError.
LoginRequest ParseLogin7(std::string_view payload);

// The password obfuscation of LOGIN7, both ways: each byte's nibbles swapped and XOR 0xA5.
std::string ObfuscatePassword(std::string_view utf16);
std::string RevealPassword(std::string_view obfuscated);

}  // namespace ds::tds
