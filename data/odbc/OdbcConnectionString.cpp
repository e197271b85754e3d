/*
 * Turns an accepted OLE DB-style connection string into an ODBC one and reads ODBC connection
 * strings back into key and value pairs. Translation first sorts the entries by role into
 * KnownEntries, then checks provider and server, then picks the driver. The driver has to be known
 * before anything is written, because FreeTDS needs other quoting, a separate port entry and its
 * own encryption keyword. OdbcWriter then builds the result, sending its values through
 * QuoteOdbcValue so that a value cannot end its entry early. The parser undoes the standard
 * quoting, and nothing is kept between calls.
 */
#include "OdbcConnectionString.h"

#include <algorithm>
#include <optional>

#include "AsciiText.h"
#include "ConnectionKeywords.h"
#include "DatabaseError.h"

namespace ds {

namespace {

// The size test comes first, so a text shorter than the prefix is simply no match. Letter case is
// ignored: "TCP:db1" starts with "tcp:".
bool StartsWithAscii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameAscii(text.substr(0, prefix.size()), prefix);
}

bool ContainsAscii(std::string_view text, std::string_view part) {
    // Adding the part's size to i, rather than subtracting it from the text's size, keeps the
    // unsigned arithmetic from wrapping when the part is longer than the text; the loop then does
    // not run at all.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (SameAscii(text.substr(i, part.size()), part)) {
            return true;
        }
    }
    return false;
}

// Empty text is refused explicitly, since all_of is true for an empty range. Without that,
// "SQLOLEDB." would pass as a version and "host," would yield an empty port.
bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// SQLOLEDB in any version, and the providers of SQL Server Native Client and of Microsoft's
// OLE DB driver.
bool IsSqlServerProvider(std::string_view provider) {
    std::string_view base = provider;
    // The version is what follows the first dot: "SQLOLEDB.1" is cut to "SQLOLEDB", while
    // "SQLOLEDB.1.2" is refused because "1.2" is not all digits.
    if (const std::size_t dot = base.find('.'); dot != std::string_view::npos) {
        if (!AllDigits(base.substr(dot + 1))) {
            return false;
        }
        base = base.substr(0, dot);
    }
    // SQLOLEDB must match whole, but the other two match as prefixes because their names carry a
    // number of their own, as in "SQLNCLI11" or "MSOLEDBSQL19".
    return SameAscii(base, "SQLOLEDB") || StartsWithAscii(base, "MSOLEDBSQL") ||
           StartsWithAscii(base, "SQLNCLI");
}

// Entries kept in order of first appearance; a later value for the same key (letter case
// ignored) replaces the earlier one.
class OdbcEntries {
public:
    void set(std::string_view key, std::string value) {
        for (auto& entry : entries_) {
            // A replaced value stays at the position of the first one, so the order of the written
            // string does not depend on repeats.
            if (SameAscii(entry.first, key)) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::string(key), std::move(value));
    }
    bool has(std::string_view key) const {
        return std::any_of(entries_.begin(), entries_.end(),
                           [&](const auto& entry) { return SameAscii(entry.first, key); });
    }
    const std::vector<std::pair<std::string, std::string>>& all() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// The connection string's entries sorted by role. The optionals keep a missing entry apart from an
// empty one: an empty database is still written as "Database=", a missing one is not written at
// all.
struct KnownEntries {
    std::optional<std::string> provider;
    std::optional<std::string> server;
    std::optional<std::string> database;
    std::optional<std::string> user;
    std::optional<std::string> password;
    bool integrated = false;
    std::optional<std::string> driver;
    std::optional<unsigned long> loginTimeout;
    OdbcEntries others;
};

// Every entry is one of the accepted keywords, with a value it takes (CheckConnectionEntries);
// each goes where its keyword says.
KnownEntries ReadEntries(const ConnectionString& settings) {
    // Has to run before the loop, which dereferences the result of FindConnectionKeyword without
    // testing it.
    CheckConnectionEntries(settings);
    KnownEntries known;
    for (const ConnectionString::Entry& entry : settings.entries()) {
        const ConnectionKeyword& keyword = *FindConnectionKeyword(entry.key);
        const std::string& value = entry.value;
        // The cases assign plainly, so when two entries share a role, for instance under two
        // spellings of the keyword, the later one wins.
        switch (keyword.role) {
            case ConnectionEntryRole::Provider:
                known.provider = value;
                break;
            case ConnectionEntryRole::Server:
                known.server = value;
                break;
            case ConnectionEntryRole::Database:
                known.database = value;
                break;
            case ConnectionEntryRole::User:
                known.user = value;
                break;
            case ConnectionEntryRole::Password:
                known.password = value;
                break;
            case ConnectionEntryRole::IntegratedSecurity:
                // Assigned rather than only switched on, so a later entry with another value, such
                // as "no", turns an earlier "SSPI" off again.
                known.integrated =
                    SameAscii(value, "SSPI") || SameAscii(value, "true") || SameAscii(value, "yes");
                break;
            case ConnectionEntryRole::PersistSecurityInfo:
                break;  // meaningful to OLE DB only
            case ConnectionEntryRole::Driver:
                known.driver = value;
                break;
            case ConnectionEntryRole::LoginTimeout:
                known.loginTimeout = LoginTimeoutSeconds(value);
                break;
            case ConnectionEntryRole::Passed:
                // Stored under the ODBC keyword, not the key as it was typed. Different spellings
                // of one setting therefore meet in the same entry, and later lookups can use the
                // ODBC name.
                known.others.set(keyword.odbcKeyword, value);
                break;
        }
    }
    return known;
}

std::string InstalledNames(const std::vector<std::string>& installed) {
    std::string names;
    for (const std::string& name : installed) {
        // The separator depends on whether anything has been written yet, which gives "A", "B"
        // without a leading or trailing comma.
        names += names.empty() ? "\"" : ", \"";
        names += name;
        names += '"';
    }
    return names.empty() ? "none" : names;
}

// The string's own Driver, as the driver manager spells it, if it is installed; else the first
// installed of the preferred drivers.
std::string ChooseDriver(const KnownEntries& known, const std::vector<std::string>& installed) {
    // A Driver entry is binding: if it names nothing installed, this branch throws and does not
    // fall back to the preferred drivers. That holds for an empty Driver entry as well, because
    // only its presence is tested.
    if (known.driver) {
        for (const std::string& name : installed) {
            if (SameAscii(name, TrimBlanks(*known.driver))) {
                return name;
            }
        }
        throw DatabaseError("The ODBC driver \"" + std::string(TrimBlanks(*known.driver)) +
                            "\" of the connection string's Driver entry is not installed "
                            "(installed: " +
                            InstalledNames(installed) + ")");
    }
    // The preferred names form the outer loop, so their order decides and not that of the
    // installed list. With "FreeTDS" and "ODBC Driver 17 for SQL Server" installed, in either
    // order, the latter is chosen.
    for (std::string_view preferred : PreferredSqlServerDrivers) {
        for (const std::string& name : installed) {
            if (SameAscii(name, preferred)) {
                return name;
            }
        }
    }
    std::string names;
    for (std::string_view preferred : PreferredSqlServerDrivers) {
        names += names.empty() ? "\"" : ", \"";
        names += preferred;
        names += '"';
    }
    throw DatabaseError("No SQL Server ODBC driver is installed (looked for " + names + ")");
}

// "." and "(local)", with or without an instance, name this machine.
std::string LocalHostName(std::string_view server) {
    // The host ends at the first backslash (instance) or comma (port), and what follows is carried
    // over unchanged: ".\DEV" becomes "localhost\DEV" and "(local),1433" becomes "localhost,1433".
    // With neither present, end is npos and the host is the whole text.
    const std::size_t end = server.find_first_of("\\,");
    const std::string_view host = server.substr(0, end);
    if (host == "." || SameAscii(host, "(local)")) {
        return "localhost" + std::string(end == std::string_view::npos ? "" : server.substr(end));
    }
    return std::string(server);
}

// What a refused value is called in the message: never the value itself.
std::string ValueName(std::string_view key) {
    // The comparisons use the ODBC keywords, since those are the keys given to OdbcWriter::append.
    if (SameAscii(key, "PWD")) {
        return "The password";
    }
    if (SameAscii(key, "UID")) {
        return "The user name";
    }
    if (SameAscii(key, "Database")) {
        return "The database name";
    }
    if (SameAscii(key, "Server")) {
        return "The server name";
    }
    return "The value of " + std::string(key);
}

// Appends entries to a string owned by the caller, which must outlive the writer. It puts ";"
// between entries but not after the last one.
class OdbcWriter {
public:
    OdbcWriter(std::string& out, OdbcQuoting quoting) : out_(out), quoting_(quoting) {}

    void append(std::string_view key, std::string_view value) {
        // Quoted before anything is written, so a refused value leaves the output as it was. The
        // error names the kind of value only, which keeps a password out of the message.
        const std::optional<std::string> quoted = QuoteOdbcValue(value, quoting_);
        if (!quoted) {
            throw DatabaseError(ValueName(key) +
                                " holds \"}\" together with \";\", a leading \"{\" or blanks at "
                                "its ends, which the FreeTDS driver cannot be given");
        }
        if (!out_.empty()) {
            out_ += ';';
        }
        out_ += key;
        out_ += '=';
        out_ += *quoted;
    }

    // The driver's name, always in braces as is customary.
    void appendDriver(std::string_view driver) {
        // Doubling the brace is the only way to write "}" inside braces, and FreeTDS would read
        // the doubled brace literally.
        if (quoting_ == OdbcQuoting::FreeTds && driver.find('}') != std::string_view::npos) {
            throw DatabaseError("The driver name holds \"}\", which FreeTDS cannot be given");
        }
        if (!out_.empty()) {
            out_ += ';';
        }
        out_ += "Driver={";
        // A closing brace in the name is doubled so that it does not end the value: the name a}b
        // is written as Driver={a}}b}.
        for (char c : driver) {
            out_ += c;
            if (c == '}') {
                out_ += '}';
            }
        }
        out_ += '}';
    }

private:
    // A reference, so entries land directly in the caller's string.
    std::string& out_;
    OdbcQuoting quoting_;
};

}  // namespace

// The same value can come out differently under the two rules. For a}b the standard rule gives
// {a}}b}, while FreeTDS gets it bare as a}b. For a}b;c the standard rule gives {a}}b;c}, and
// FreeTDS gets nullopt, because the value needs braces and cannot have them.
std::optional<std::string> QuoteOdbcValue(std::string_view value, OdbcQuoting quoting) {
    const bool hasBrace = value.find('}') != std::string_view::npos;
    // What forces braces under both rules. The cast to unsigned char matters where char is signed:
    // the bytes of non-ASCII UTF-8 text would otherwise be negative and count as control
    // characters.
    const bool needsBraces =
        (!value.empty() &&
         (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '{')) ||
        std::any_of(value.begin(), value.end(),
                    [](char c) { return c == ';' || static_cast<unsigned char>(c) < 0x20; });
    if (quoting == OdbcQuoting::FreeTds) {
        // Bare, the driver manager and FreeTDS both read up to the next ";"; in braces, both up
        // to the first "}", as long as the value holds none.
        if (!needsBraces) {
            return std::string(value);
        }
        if (hasBrace) {
            return std::nullopt;
        }
        return "{" + std::string(value) + "}";
    }
    // The standard rule is stricter than the shared test: "=", "{" anywhere and "}" also lead to
    // braces, so a=b is written as {a=b}.
    if (!needsBraces && !hasBrace && value.find_first_of("{=") == std::string_view::npos) {
        return std::string(value);
    }
    std::string quoted = "{";
    for (char c : value) {
        quoted += c;
        if (c == '}') {
            quoted += '}';
        }
    }
    quoted += '}';
    return quoted;
}

// FreeTDS (1.3, Debian's) knows no Encrypt entry: it takes its own Encryption=require for an
// encryption asked for, and would silently ignore the other one. It cannot encrypt strictly
// (TDS 8.0), which is refused rather than weakened; no, false and optional leave FreeTDS's own
// choice, which encrypts only the login.
void AppendFreeTdsEncryption(OdbcWriter& out, std::string_view value) {
    if (SameAscii(value, "strict")) {
        throw DatabaseError(
            "FreeTDS cannot encrypt strictly (Encrypt=strict, TDS 8.0); use Encrypt=yes, or "
            "Microsoft's ODBC Driver 18 for SQL Server");
    }
    if (SameAscii(value, "yes") || SameAscii(value, "true") || SameAscii(value, "mandatory")) {
        out.append("Encryption", "require");
    }
}

// A search within the text rather than a comparison, so that a versioned name such as "FreeTDS
// 1.3" and a path ending in "libtdsodbc.so" are both recognised.
bool IsFreeTdsDriver(std::string_view driver) {
    return ContainsAscii(driver, "FreeTDS") || ContainsAscii(driver, "libtdsodbc");
}

OdbcConnectSettings TranslateConnectionString(const ConnectionString& settings,
                                              const std::vector<std::string>& installedDrivers) {
    KnownEntries known = ReadEntries(settings);
    // An empty Provider entry is treated like a missing one.
    if (known.provider && !known.provider->empty() && !IsSqlServerProvider(*known.provider)) {
        throw DatabaseError("The provider \"" + *known.provider +
                            "\" is not supported; use SQLOLEDB.1 or a SQL Server provider");
    }
    if (!known.server || known.server->empty()) {
        throw DatabaseError("The connection string names no server (Data Source)");
    }

    OdbcConnectSettings result;
    // Chosen before any value is written, since the driver decides the quoting and the shape of
    // the entries that follow.
    result.driver = ChooseDriver(known, installedDrivers);
    result.loginTimeout = known.loginTimeout;
    const bool freeTds = IsFreeTdsDriver(result.driver);

    std::string server = LocalHostName(*known.server);
    std::optional<std::string> port;
    if (freeTds) {
        // FreeTDS takes the port as an entry of its own.
        if (StartsWithAscii(server, "tcp:")) {
            // Removes the four characters of "tcp:". Only FreeTDS gets the name without it; for
            // the other drivers the prefix stays in the Server value.
            server.erase(0, 4);
        }
        // Splits at the last comma, and only when digits follow it: "db1, 1433" becomes server
        // "db1" and port "1433". Any other text after the comma leaves the server whole and sets
        // no port.
        if (const std::size_t comma = server.rfind(','); comma != std::string::npos) {
            const std::string_view portText =
                TrimBlanks(std::string_view(server).substr(comma + 1));
            if (AllDigits(portText)) {
                port = std::string(portText);
                server = std::string(TrimBlanks(std::string_view(server).substr(0, comma)));
            }
        }
    }

    OdbcWriter out(result.connectionString, freeTds ? OdbcQuoting::FreeTds : OdbcQuoting::Standard);
    out.appendDriver(result.driver);
    out.append("Server", server);
    // A Port entry in the connection string takes precedence over the port split from the server
    // name, and the two are never both written.
    if (port && !known.others.has("Port")) {
        out.append("Port", *port);
    }
    if (known.database) {
        out.append("Database", *known.database);
    }
    if (known.integrated) {
        out.append("Trusted_Connection", "Yes");
    } else {
        if (known.user) {
            out.append("UID", *known.user);
        }
        if (known.password) {
            out.append("PWD", *known.password);
        }
    }
    for (const auto& [key, value] : known.others.all()) {
        // An exact comparison is enough because the key is the keyword table's own spelling, not
        // what the user typed.
        if (freeTds && key == "Encrypt") {
            AppendFreeTdsEncryption(out, value);
        } else {
            out.append(key, value);
        }
    }
    if (freeTds) {
        // Defaults are added only where the string has no such entry, so a setting of the user is
        // neither overridden nor written twice.
        if (!known.others.has("TDS_Version")) {
            out.append("TDS_Version", "7.4");
        }
        if (!known.others.has("ClientCharset")) {
            out.append("ClientCharset", "UTF-8");
        }
    }
    return result;
}

namespace {

// One value as read, together with the position from which the caller goes on.
struct OdbcValue {
    std::string value;
    std::size_t next = 0;  // where the next entry starts
    bool closed = true;    // false for a brace that is never closed
};

// The value that starts at `i`, just after its "=".
OdbcValue ReadOdbcValue(std::string_view text, std::size_t i) {
    OdbcValue result;
    std::size_t start = i;
    // Blanks are skipped only to find an opening brace, so "PWD= {x}" counts as braced. A bare
    // value is taken from i again and trimmed as a whole.
    while (start < text.size() && IsBlank(text[start])) {
        ++start;
    }
    if (start < text.size() && text[start] == '{') {
        std::size_t j = start + 1;
        result.closed = false;
        while (j < text.size()) {
            // A doubled brace adds one "}" and reading goes on; a single one closes the value.
            // From {a}}b};X=1 the value is a}b, and next points at X.
            if (text[j] == '}') {
                if (j + 1 < text.size() && text[j + 1] == '}') {
                    result.value += '}';
                    j += 2;
                    continue;
                }
                result.closed = true;
                ++j;
                break;
            }
            result.value += text[j++];
        }
        // Text between the closing brace and the next ";" is skipped. An unclosed value has
        // consumed the rest of the text, so next is then its end.
        const std::size_t semicolon = result.closed ? text.find(';', j) : std::string_view::npos;
        result.next = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
        return result;
    }
    const std::size_t semicolon = text.find(';', i);
    const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
    result.value = std::string(TrimBlanks(text.substr(i, end - i)));
    result.next = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    return result;
}

}  // namespace

// Gives the entries in the order of the text. Repeated keys are kept as separate entries, and
// their letter case is left as written.
std::vector<std::pair<std::string, std::string>> ParseOdbcConnectionString(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        // Trailing text without "=" is dropped, which covers a final ";" or blanks.
        if (equals == std::string_view::npos) {
            break;
        }
        std::string_view key = TrimBlanks(text.substr(i, equals - i));
        // For "junk;UID=x" the text before "=" is "junk;UID", and the key becomes "UID".
        if (const std::size_t semicolon = key.rfind(';'); semicolon != std::string_view::npos) {
            // Text without "=" before this key: the key is what follows its last ";".
            key = TrimBlanks(key.substr(semicolon + 1));
        }
        OdbcValue value = ReadOdbcValue(text, equals + 1);
        entries.emplace_back(std::string(key), std::move(value.value));
        // The unclosed entry itself has already been added, with everything up to the end of the
        // text as its value; only further reading stops.
        if (!value.closed) {
            break;
        }
        i = value.next;
    }
    return entries;
}

}  // namespace ds
