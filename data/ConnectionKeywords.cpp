/*
 * Decides which entries a parsed connection string may hold by looking each one up in a single
 * fixed table. A row pairs an accepted spelling with a role, the driver's keyword, a text for
 * messages and a function that tests the value. CheckConnectionEntries finds the row through
 * FindConnectionKeyword, runs its test and throws at the first unknown key or unfit value.
 * LoginTimeoutSeconds relies on that check having run first. The table is constant, so lookups can
 * be made in any order.
 */
#include "ConnectionKeywords.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "AsciiText.h"
#include "DatabaseError.h"

namespace ds {

namespace {

using Role = ConnectionEntryRole;

bool IsControl(char c) {
    // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 could be negative,
    // compare below 0x20 and be taken for a control character.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// For entries whose value is not judged here. Since it never refuses, the rows that use it leave
// `takes` empty: the message built from that text cannot arise.
bool AnyText(std::string_view) {
    return true;
}

bool NoControls(std::string_view value) {
    return std::none_of(value.begin(), value.end(), IsControl);
}

// Application and workstation names: SQL Server keeps 128 characters of them.
bool ShortName(std::string_view value) {
    // Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx). "é" is C3 A9:
    // C3 & C0 is C0 and counts, A9 & C0 is 80 and does not, so 128 such letters, 256 bytes, still
    // fit.
    const auto characters = std::count_if(value.begin(), value.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return characters <= 128 && NoControls(value);
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [value](std::string_view a) { return SameAscii(value, a); });
}

bool YesOrNo(std::string_view value) {
    return OneOf(value, {"yes", "no", "true", "false"});
}

// An entry with nothing after its "=" is accepted here, unlike in YesOrNo, so code that reads the
// entry must be ready for an empty value.
bool IntegratedValue(std::string_view value) {
    return value.empty() || OneOf(value, {"SSPI", "yes", "no", "true", "false"});
}

bool EncryptValue(std::string_view value) {
    return OneOf(value, {"yes", "no", "true", "false", "mandatory", "optional", "strict"});
}

bool IntentValue(std::string_view value) {
    return OneOf(value, {"ReadOnly", "ReadWrite"});
}

// For an unsigned type from_chars takes neither blanks nor a minus sign, and it reports overflow
// as an error. Comparing `end` with the end of the text refuses a number with a tail: "1433" gives
// 1433, "1433x" stops at the x and fails. "0512" reads as 512. Both bounds are included.
bool WholeNumber(std::string_view value, unsigned long least, unsigned long most) {
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && end == value.data() + value.size() && !value.empty() &&
           value.front() != '+' && number >= least && number <= most;
}

bool PacketSize(std::string_view value) {
    return WholeNumber(value, 512, 32767);
}
bool PortNumber(std::string_view value) {
    return WholeNumber(value, 1, 65535);
}
bool RetryCount(std::string_view value) {
    return WholeNumber(value, 0, 255);
}
bool RetryInterval(std::string_view value) {
    return WholeNumber(value, 1, 60);
}
bool TimeoutSeconds(std::string_view value) {
    return WholeNumber(value, 1, 65535);
}

bool TdsVersion(std::string_view value) {
    return OneOf(value, {"7.0", "7.1", "7.2", "7.3", "7.4", "auto"});
}

// Lists what is allowed, not what is forbidden: ASCII letters and digits plus the characters of
// `others`. For both callers a blank, ";", "=", a brace or a non-ASCII byte fails. With "._:-",
// "UTF-8" passes and "UTF 8" does not.
bool Restricted(std::string_view value, std::size_t most, std::string_view others) {
    return !value.empty() && value.size() <= most &&
           std::all_of(value.begin(), value.end(), [others](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      others.find(c) != std::string_view::npos;
           });
}

// An iconv character set name.
bool CharsetName(std::string_view value) {
    return Restricted(value, 64, "._:-");
}

// A host name as a certificate names it, wildcards included.
bool CertificateHostName(std::string_view value) {
    return Restricted(value, 253, ".*-");
}

// A certificate file the driver reads to compare with the server's.
bool AbsolutePath(std::string_view value) {
    return !value.empty() && value.front() == '/' && value.size() <= 4096 && NoControls(value);
}

bool DriverName(std::string_view value) {
    return !DriverNameProblem(value);
}

bool ServerName(std::string_view value) {
    // ServerNameProblem does not look for control characters, so they are refused here. An empty
    // name passes both tests.
    return NoControls(value) && !ServerNameProblem(value);
}

constexpr std::string_view ServerText =
    "a server name: host, host\\instance or host,port with a port from 1 to 65535";

constexpr std::string_view YesNoText = "yes, no, true or false";

// Each spelling of a setting is a row of its own; the rows must agree in role, driver keyword and
// test, or the outcome would depend on the spelling. A Passed row needs a driver keyword, the
// other roles leave it empty. The texts in `takes` repeat the bounds of the test functions by
// hand, so a change to one needs the other.
constexpr std::array Keywords = {
    // The tool's own entries, as the settings dialog writes them, and their ODBC names.
    ConnectionKeyword{"Provider", Role::Provider, "", "", AnyText},
    ConnectionKeyword{"Data Source", Role::Server, "", ServerText, ServerName},
    ConnectionKeyword{"Server", Role::Server, "", ServerText, ServerName},
    ConnectionKeyword{"Initial Catalog", Role::Database, "", "", AnyText},
    ConnectionKeyword{"Database", Role::Database, "", "", AnyText},
    ConnectionKeyword{"User ID", Role::User, "", "", AnyText},
    ConnectionKeyword{"UID", Role::User, "", "", AnyText},
    ConnectionKeyword{"Password", Role::Password, "", "", AnyText},
    ConnectionKeyword{"PWD", Role::Password, "", "", AnyText},
    ConnectionKeyword{"Integrated Security", Role::IntegratedSecurity, "",
                      "SSPI, yes, no, true or false", IntegratedValue},
    ConnectionKeyword{"Trusted_Connection", Role::IntegratedSecurity, "",
                      "SSPI, yes, no, true or false", IntegratedValue},
    ConnectionKeyword{"Persist Security Info", Role::PersistSecurityInfo, "", YesNoText, YesOrNo},
    ConnectionKeyword{"Driver", Role::Driver, "",
                      "the name of an installed ODBC driver, not a library path", DriverName},
    // Timeouts.
    ConnectionKeyword{"Connect Timeout", Role::LoginTimeout, "", "seconds from 1 to 65535",
                      TimeoutSeconds},
    ConnectionKeyword{"Connection Timeout", Role::LoginTimeout, "", "seconds from 1 to 65535",
                      TimeoutSeconds},
    ConnectionKeyword{"ConnectTimeout", Role::LoginTimeout, "", "seconds from 1 to 65535",
                      TimeoutSeconds},
    ConnectionKeyword{"ConnectionTimeout", Role::LoginTimeout, "", "seconds from 1 to 65535",
                      TimeoutSeconds},
    // Application name and workstation.
    ConnectionKeyword{"Application Name", Role::Passed, "APP", "up to 128 characters", ShortName},
    ConnectionKeyword{"APP", Role::Passed, "APP", "up to 128 characters", ShortName},
    ConnectionKeyword{"Workstation ID", Role::Passed, "WSID", "up to 128 characters", ShortName},
    ConnectionKeyword{"WSID", Role::Passed, "WSID", "up to 128 characters", ShortName},
    // Encryption and the server's certificate.
    ConnectionKeyword{"Use Encryption for Data", Role::Passed, "Encrypt",
                      "yes, no, true, false, mandatory, optional or strict", EncryptValue},
    ConnectionKeyword{"Encrypt", Role::Passed, "Encrypt",
                      "yes, no, true, false, mandatory, optional or strict", EncryptValue},
    ConnectionKeyword{"Trust Server Certificate", Role::Passed, "TrustServerCertificate", YesNoText,
                      YesOrNo},
    ConnectionKeyword{"TrustServerCertificate", Role::Passed, "TrustServerCertificate", YesNoText,
                      YesOrNo},
    ConnectionKeyword{"Host Name In Certificate", Role::Passed, "HostNameInCertificate",
                      "a host name", CertificateHostName},
    ConnectionKeyword{"HostNameInCertificate", Role::Passed, "HostNameInCertificate", "a host name",
                      CertificateHostName},
    ConnectionKeyword{"Server Certificate", Role::Passed, "ServerCertificate",
                      "the absolute path of a certificate file", AbsolutePath},
    ConnectionKeyword{"ServerCertificate", Role::Passed, "ServerCertificate",
                      "the absolute path of a certificate file", AbsolutePath},
    // Failover and application intent.
    ConnectionKeyword{"MultiSubnetFailover", Role::Passed, "MultiSubnetFailover", YesNoText,
                      YesOrNo},
    ConnectionKeyword{"ConnectRetryCount", Role::Passed, "ConnectRetryCount",
                      "a whole number from 0 to 255", RetryCount},
    ConnectionKeyword{"ConnectRetryInterval", Role::Passed, "ConnectRetryInterval",
                      "seconds from 1 to 60", RetryInterval},
    ConnectionKeyword{"Application Intent", Role::Passed, "ApplicationIntent",
                      "ReadOnly or ReadWrite", IntentValue},
    ConnectionKeyword{"ApplicationIntent", Role::Passed, "ApplicationIntent",
                      "ReadOnly or ReadWrite", IntentValue},
    // Packet size.
    ConnectionKeyword{"Packet Size", Role::Passed, "PacketSize", "bytes from 512 to 32767",
                      PacketSize},
    ConnectionKeyword{"PacketSize", Role::Passed, "PacketSize", "bytes from 512 to 32767",
                      PacketSize},
    // FreeTDS's own, which the tool sets itself unless the string does.
    ConnectionKeyword{"Port", Role::Passed, "Port", "a port from 1 to 65535", PortNumber},
    ConnectionKeyword{"TDS_Version", Role::Passed, "TDS_Version", "7.0 to 7.4 or auto", TdsVersion},
    ConnectionKeyword{"ClientCharset", Role::Passed, "ClientCharset", "the name of a character set",
                      CharsetName},
    ConnectionKeyword{"Client_Charset", Role::Passed, "ClientCharset",
                      "the name of a character set", CharsetName},
};

// A key as a message names it: control characters shown as "?", cut at 64 bytes.
std::string KeyForMessage(std::string_view key) {
    std::string shown;
    for (char c : key.substr(0, 64)) {
        shown.push_back(IsControl(c) ? '?' : c);
    }
    if (key.size() > 64) {
        shown += "...";
    }
    return shown;
}

}  // namespace

std::span<const ConnectionKeyword> AcceptedConnectionKeywords() {
    return Keywords;
}

const ConnectionKeyword* FindConnectionKeyword(std::string_view key) {
    // No name in the table is empty, so a blank key matches nothing and gives null. A match points
    // into the static table, so the caller must not free it.
    const std::string_view wanted = TrimBlanks(key);
    for (const ConnectionKeyword& keyword : Keywords) {
        if (SameAscii(keyword.name, wanted)) {
            return &keyword;
        }
    }
    return nullptr;
}

void CheckConnectionEntries(const ConnectionString& settings) {
    // Every entry is tested, even one that a later entry with the same key overrides:
    // "Encrypt=maybe;Encrypt=yes" is refused, though value() would give "yes".
    for (const ConnectionString::Entry& entry : settings.entries()) {
        const ConnectionKeyword* keyword = FindConnectionKeyword(entry.key);
        if (keyword == nullptr) {
            throw DatabaseError("The connection string entry \"" + KeyForMessage(entry.key) +
                                "\" is not supported: only the SQL Server connection settings "
                                "that the tool knows are passed to the driver");
        }
        if (!keyword->accepts(entry.value)) {
            throw DatabaseError("The connection string entry \"" + KeyForMessage(entry.key) +
                                "\" takes " + std::string(keyword->takes));
        }
    }
}

std::optional<std::string> DriverNameProblem(std::string_view name) {
    if (TrimBlanks(name).empty()) {
        return "the driver name is empty";
    }
    if (name.find('/') != std::string_view::npos) {
        return "a driver is named as the driver manager lists it (odbcinst -q -d), not by the "
               "path of a library";
    }
    if (!NoControls(name)) {
        return "the driver name holds a control character";
    }
    return std::nullopt;
}

namespace {

std::string_view WithoutTcpPrefix(std::string_view server) {
    // Blanks go first so that " tcp:srv" is still recognised. Blanks after the prefix stay: "tcp:
    // srv" gives " srv". The result views the caller's text and must not outlive it.
    server = TrimBlanks(server);
    if (server.size() >= 4 && SameAscii(server.substr(0, 4), "tcp:")) {
        server.remove_prefix(4);
    }
    return server;
}

}  // namespace

std::string_view ServerHost(std::string_view server) {
    server = WithoutTcpPrefix(server);
    // Without a comma rfind gives npos and substr keeps the whole text. "tcp:srv\inst , 1433"
    // loses its prefix, then its port, then the blank, leaving "srv\inst".
    return TrimBlanks(server.substr(0, server.rfind(',')));
}

std::optional<std::string> ServerNameProblem(std::string_view server) {
    // The prefix must go before the colon test: "tcp:srv:1433" would hold two colons and pass as
    // an IPv6 address does.
    server = WithoutTcpPrefix(server);
    // What follows the comma must be a port, so "srv,1433" passes and "srv," does not. Once a
    // comma is found the colons are not looked at, which lets an IPv6 address carry a port.
    if (const std::size_t comma = server.rfind(','); comma != std::string_view::npos) {
        if (!PortNumber(TrimBlanks(server.substr(comma + 1)))) {
            return "the port is not a number from 1 to 65535";
        }
        return std::nullopt;
    }
    // One colon followed by digits is a port in another program's notation; an IPv6 address
    // holds several colons.
    const std::size_t colon = server.find(':');
    // The bound of 999999 is wider than the port range so that "srv:70000" gets this advice too.
    // "srv:1433" is answered with "srv,1433", whereas "srv:abc" passes.
    if (colon != std::string_view::npos && colon > 0 &&
        server.find(':', colon + 1) == std::string_view::npos &&
        WholeNumber(server.substr(colon + 1), 0, 999999)) {
        return "write the port after a comma, as SQL Server names it: " +
               std::string(server.substr(0, colon)) + "," + std::string(server.substr(colon + 1));
    }
    return std::nullopt;
}

unsigned long LoginTimeoutSeconds(std::string_view value) {
    unsigned long seconds = 0;
    // The result of from_chars is not tested: on text that is no number `seconds` stays 0. Call
    // this only with a value that TimeoutSeconds has accepted, which gives at least 1.
    std::from_chars(value.data(), value.data() + value.size(), seconds);
    return seconds;
}

}  // namespace ds
