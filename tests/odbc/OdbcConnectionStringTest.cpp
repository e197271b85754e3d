// Translation of the tool's connection strings into ODBC ones, including hostile values.
#include <gtest/gtest.h>

#include <map>

#include "DatabaseError.h"
#include "OdbcConnectionString.h"
#include "OdbcError.h"

namespace ds {
namespace {

// Driver 18 stands last, behind driver 17 and FreeTDS, so a translation that took the first usable
// driver of the list would fail the tests.
const std::vector<std::string> Microsoft18 = {"SQLite3", "ODBC Driver 17 for SQL Server", "FreeTDS",
                                              "ODBC Driver 18 for SQL Server"};
// FreeTDS stands first, so choosing driver 17 shows a preference and not the order of the list.
const std::vector<std::string> Microsoft17 = {"FreeTDS", "ODBC Driver 17 for SQL Server"};
const std::vector<std::string> FreeTdsOnly = {"SQLite3", "FreeTDS"};

const char* const Login =
    "Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=sa;"
    "Initial Catalog=Shop;Data Source=srv";
// The blanks before "Integrated Security" and before "Shop" are part of the case: the translation
// must drop both, giving Database=Shop.
const char* const Integrated =
    "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
    "Initial Catalog= Shop;Data Source=srv\\SQLEXPRESS";

// Returns the string alone; the login timeout is a separate member of the result and has its own
// test. A refused input leaves here as a DatabaseError.
std::string Translate(const std::string& text, const std::vector<std::string>& drivers) {
    return TranslateConnectionString(ConnectionString::parse(text), drivers).connectionString;
}

// Compares whole strings, so the order of the entries is tested as well as their values: driver,
// server, port for FreeTDS, database, then the login or Trusted_Connection, then the other entries
// in the order of the input.
TEST(TranslateConnectionString, BuildsTheOdbcStringForTheInstalledDriver) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> drivers;
        std::string expected;
    };
    const std::string ms18 = "Driver={ODBC Driver 18 for SQL Server};";
    // What FreeTDS gets when the input sets neither entry. An input with TDS_Version=7.3 and
    // clientcharset=GB18030 keeps its values, under the standard spelling of the keys, and gets no
    // second copy.
    const std::string tdsTail = ";TDS_Version=7.4;ClientCharset=UTF-8";
    const Case cases[] = {
        {"login form", Login, Microsoft18, ms18 + "Server=srv;Database=Shop;UID=sa;PWD=secret"},
        {"integrated form with its blanks", Integrated, Microsoft18,
         ms18 + "Server=srv\\SQLEXPRESS;Database=Shop;Trusted_Connection=Yes"},
        {"driver 17 when 18 is missing", Login, Microsoft17,
         "Driver={ODBC Driver 17 for SQL Server};Server=srv;Database=Shop;UID=sa;PWD=secret"},
        {"FreeTDS gets its version and charset", Login, FreeTdsOnly,
         "Driver={FreeTDS};Server=srv;Database=Shop;UID=sa;PWD=secret" + tdsTail},
        {"Microsoft takes host,port as it is", "Data Source=10.0.0.5,1433", Microsoft18,
         ms18 + "Server=10.0.0.5,1433"},
        {"FreeTDS takes the port apart", "Data Source=10.0.0.5, 1433", FreeTdsOnly,
         "Driver={FreeTDS};Server=10.0.0.5;Port=1433" + tdsTail},
        {"FreeTDS drops the tcp: prefix", "Data Source=tcp:db.example.com,14330", FreeTdsOnly,
         "Driver={FreeTDS};Server=db.example.com;Port=14330" + tdsTail},
        {"FreeTDS keeps an instance", "Data Source=srv\\INST", FreeTdsOnly,
         "Driver={FreeTDS};Server=srv\\INST" + tdsTail},
        {"an explicit Port wins over host,port", "Data Source=srv,1433;Port=2000", FreeTdsOnly,
         "Driver={FreeTDS};Server=srv;Port=2000" + tdsTail},
        {"the string's Driver wins", std::string(Login) + ";Driver=FreeTDS", Microsoft18,
         "Driver={FreeTDS};Server=srv;Database=Shop;UID=sa;PWD=secret" + tdsTail},
        {"the string's Driver as the driver manager spells it", "Driver=freetds;Data Source=srv",
         Microsoft18, "Driver={FreeTDS};Server=srv" + tdsTail},
        {"FreeTDS settings of the string are kept",
         "Data Source=srv;TDS_Version=7.3;clientcharset=GB18030", FreeTdsOnly,
         "Driver={FreeTDS};Server=srv;TDS_Version=7.3;ClientCharset=GB18030"},
        {"other entries pass through in order",
         "Data Source=srv;Encrypt=yes;TrustServerCertificate=no;Port=1500", Microsoft18,
         ms18 + "Server=srv;Encrypt=yes;TrustServerCertificate=no;Port=1500"},
        {"OLE DB names become ODBC names",
         "Data Source=srv;Application Name=datascript;Workstation ID=pc1;"
         "Use Encryption for Data=True;Trust Server Certificate=False",
         Microsoft18,
         ms18 + "Server=srv;APP=datascript;WSID=pc1;Encrypt=True;TrustServerCertificate=False"},
        {"certificate, failover, intent and packet size",
         "Data Source=srv;Encrypt=strict;HostNameInCertificate=*.example.com;"
         "ServerCertificate=/etc/ssl/certs/db.pem;MultiSubnetFailover=Yes;ConnectRetryCount=3;"
         "ConnectRetryInterval=10;Application Intent=ReadOnly;Packet Size=4096",
         Microsoft18,
         ms18 + "Server=srv;Encrypt=strict;HostNameInCertificate=*.example.com;"
                "ServerCertificate=/etc/ssl/certs/db.pem;MultiSubnetFailover=Yes;"
                "ConnectRetryCount=3;ConnectRetryInterval=10;ApplicationIntent=ReadOnly;"
                "PacketSize=4096"},
        // FreeTDS knows no Encrypt: it gets its own Encryption for an encryption asked for.
        {"FreeTDS requires encryption for Encrypt=yes", "Data Source=srv;Encrypt=yes", FreeTdsOnly,
         "Driver={FreeTDS};Server=srv;Encryption=require" + tdsTail},
        {"FreeTDS requires encryption for mandatory",
         "Data Source=srv;Use Encryption for Data=Mandatory", FreeTdsOnly,
         "Driver={FreeTDS};Server=srv;Encryption=require" + tdsTail},
        {"FreeTDS keeps its own choice for optional", "Data Source=srv;Encrypt=optional",
         FreeTdsOnly, "Driver={FreeTDS};Server=srv" + tdsTail},
        {"FreeTDS keeps its own choice for no", "Data Source=srv;Encrypt=no", FreeTdsOnly,
         "Driver={FreeTDS};Server=srv" + tdsTail},
        {"the login timeout is the connection's, not an entry",
         "Data Source=srv;Connect Timeout=40", Microsoft18, ms18 + "Server=srv"},
        {"(local) is this machine", "Data Source=(local)", Microsoft18, ms18 + "Server=localhost"},
        {"a dot with an instance", "Data Source=.\\SQLEXPRESS", Microsoft18,
         ms18 + "Server=localhost\\SQLEXPRESS"},
        {"no provider is accepted", "Data Source=srv;Initial Catalog=Shop", Microsoft18,
         ms18 + "Server=srv;Database=Shop"},
        {"ODBC names in the string", "Server=a;Database=b;UID=c;PWD=d", Microsoft18,
         ms18 + "Server=a;Database=b;UID=c;PWD=d"},
        {"the last of two names counts", "Data Source=a;Server=b;Initial Catalog=x;Database=y",
         Microsoft18, ms18 + "Server=b;Database=y"},
        {"integrated security drops user and password",
         "User ID=sa;Password=secret;Integrated Security=SSPI;Data Source=srv", Microsoft18,
         ms18 + "Server=srv;Trusted_Connection=Yes"},
        {"integrated security switched off", "Integrated Security=False;User ID=sa;Data Source=s",
         Microsoft18, ms18 + "Server=s;UID=sa"},
        {"a blank password is sent as blank",
         "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
         "Initial Catalog=Shop;Data Source=srv",
         Microsoft18, ms18 + "Server=srv;Database=Shop;UID=sa;PWD="},
    };
    for (const Case& c : cases) {
        // Puts the row's name into the message of a failed check; EXPECT then goes on with the
        // next row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Translate(c.input, c.drivers), c.expected);
    }
}

TEST(TranslateConnectionString, AcceptsTheSqlServerProvidersOnly) {
    // The rows show that case does not matter, that a version may follow with or without a dot, as
    // in MSOLEDBSQL19 and SQLNCLI11.1, and that an empty provider counts as none given.
    const char* const accepted[] = {"SQLOLEDB",    "sqloledb.1",   "SQLOLEDB.1",
                                    "MSOLEDBSQL",  "MSOLEDBSQL19", "SQLNCLI",
                                    "SQLNCLI11.1", "SQLNCLI10",    ""};
    for (const char* provider : accepted) {
        SCOPED_TRACE(provider);
        EXPECT_NO_THROW(
            Translate(std::string("Provider=") + provider + ";Data Source=srv", Microsoft18));
    }
    // "SQLOLEDB.x" is the near miss: a known name whose suffix is not a number. MSDASQL is refused
    // although it is an OLE DB provider too.
    const char* const refused[] = {"Microsoft.Jet.OLEDB.4.0", "MSDASQL", "SQLOLEDB.x",
                                   "Microsoft.ACE.OLEDB.12.0", "OraOLEDB.Oracle"};
    for (const char* provider : refused) {
        SCOPED_TRACE(provider);
        try {
            Translate(std::string("Provider=") + provider + ";Data Source=srv", Microsoft18);
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& e) {
            // The message must repeat the provider as it was written, so that the user can find it
            // in the string.
            EXPECT_NE(std::string(e.what()).find("provider \"" + std::string(provider) +
                                                 "\" is not supported"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(TranslateConnectionString, RefusesWhatCannotBeConnectedWithoutNamingThePassword) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> drivers;
        std::string message;
    };
    // Appended to each input, so that each refusal is also a test that the message keeps the
    // password out. It starts with ";" to end the entry before it, which makes "Data Source=" +
    // secret an empty server.
    const std::string secret = ";Password=topsecret;User ID=sa";
    // The numeric rows sit at the edges where one is known: ports 0 and 65536, and 129 characters
    // where 128 are allowed. In "a==b=1" the doubled sign stands for one "=" inside the key, so
    // the message names "a=b". The escape character of the control-character row must come out as
    // "?", so that a message cannot steer a terminal. Rows with a FreeTDS-only setting use the
    // FreeTDS list, so the refusal is for the setting and not for a wrong driver.
    const Case cases[] = {
        {"provider only", "Provider=SQLOLEDB.1" + secret, Microsoft18, "names no server"},
        {"empty server", "Provider=SQLOLEDB.1;Data Source=" + secret, Microsoft18,
         "names no server"},
        {"no SQL Server driver",
         "Data Source=srv" + secret,
         {"SQLite3", "PostgreSQL"},
         "No SQL Server ODBC driver is installed"},
        {"a data source name", "DSN=prod;Data Source=srv" + secret, Microsoft18,
         "\"DSN\" is not supported"},
        {"saving the string to a file", "SaveFile=/tmp/x.dsn;Data Source=srv" + secret, Microsoft18,
         "\"SaveFile\" is not supported"},
        {"a file data source", "FileDSN=/tmp/x.dsn;Data Source=srv" + secret, Microsoft18,
         "\"FileDSN\" is not supported"},
        {"FreeTDS's dump of the data stream", "Data Source=srv;DumpFile=/tmp/dump" + secret,
         FreeTdsOnly, "\"DumpFile\" is not supported"},
        {"FreeTDS's dump appended", "Data Source=srv;DumpFileAppend=1" + secret, FreeTdsOnly,
         "\"DumpFileAppend\" is not supported"},
        {"FreeTDS's debug flags", "Data Source=srv;DebugFlags=0xffff" + secret, FreeTdsOnly,
         "\"DebugFlags\" is not supported"},
        {"a freetds.conf section", "Servername=x;Data Source=srv" + secret, FreeTdsOnly,
         "\"Servername\" is not supported"},
        {"a query log", "Data Source=srv;QueryLogFile=/tmp/q;QueryLog_On=yes" + secret, Microsoft18,
         "\"QueryLogFile\" is not supported"},
        {"a database file to attach", "Data Source=srv;AttachDbFilename=/x.mdf" + secret,
         Microsoft18, "\"AttachDbFilename\" is not supported"},
        {"a key no driver documents", "Data Source=srv;Bogus=1" + secret, Microsoft18,
         "\"Bogus\" is not supported"},
        {"a key ODBC cannot take", "{odd}=1;Data Source=srv" + secret, Microsoft18,
         "\"{odd}\" is not supported"},
        {"a key holding =", "a==b=1;Data Source=srv" + secret, Microsoft18,
         "\"a=b\" is not supported"},
        {"a driver library", "Driver=/usr/lib/odbc/libtdsodbc.so;Data Source=srv" + secret,
         Microsoft18, "\"Driver\" takes the name of an installed ODBC driver"},
        {"a library beside the program", "Driver=./libevil.so;Data Source=srv" + secret,
         Microsoft18, "\"Driver\" takes the name of an installed ODBC driver"},
        {"a library the loader would find", "Driver=libtdsodbc.so;Data Source=srv" + secret,
         FreeTdsOnly, "\"libtdsodbc.so\" of the connection string's Driver entry is not installed"},
        {"an empty driver", "Driver=;Data Source=srv" + secret, Microsoft18,
         "\"Driver\" takes the name of an installed ODBC driver"},
        {"unknown integrated security", "Integrated Security=Kerberos;Data Source=srv" + secret,
         Microsoft18, "\"Integrated Security\" takes SSPI, yes, no, true or false"},
        {"an encryption mode", "Data Source=srv;Encrypt=maybe" + secret, Microsoft18,
         "\"Encrypt\" takes yes, no, true, false, mandatory, optional or strict"},
        {"port 0", "Data Source=srv;Port=0" + secret, FreeTdsOnly, "\"Port\" takes a port"},
        {"a port too big", "Data Source=srv;Port=65536" + secret, FreeTdsOnly,
         "\"Port\" takes a port"},
        {"a port that is no number", "Data Source=srv;Port=14x" + secret, FreeTdsOnly,
         "\"Port\" takes a port"},
        {"a tiny packet", "Data Source=srv;Packet Size=100" + secret, Microsoft18,
         "\"Packet Size\" takes bytes from 512 to 32767"},
        {"a protocol FreeTDS has for Sybase", "Data Source=srv;TDS_Version=5.0" + secret,
         FreeTdsOnly, "\"TDS_Version\" takes 7.0 to 7.4 or auto"},
        {"a character set that is a path", "Data Source=srv;ClientCharset=../x" + secret,
         FreeTdsOnly, "\"ClientCharset\" takes the name of a character set"},
        {"no timeout at all", "Data Source=srv;Connect Timeout=0" + secret, Microsoft18,
         "\"Connect Timeout\" takes seconds from 1 to 65535"},
        {"an intent", "Data Source=srv;ApplicationIntent=Write" + secret, Microsoft18,
         "\"ApplicationIntent\" takes ReadOnly or ReadWrite"},
        {"a relative certificate file", "Data Source=srv;ServerCertificate=db.pem" + secret,
         Microsoft18, "\"ServerCertificate\" takes the absolute path of a certificate file"},
        {"a long application name", "Data Source=srv;APP=" + std::string(129, 'a') + secret,
         Microsoft18, "\"APP\" takes up to 128 characters"},
        {"a control character in a key", "Data Source=srv;\x1b[2J=1" + secret, Microsoft18,
         "\"?[2J\" is not supported"},
        {"strict encryption, which FreeTDS cannot do", "Data Source=srv;Encrypt=strict" + secret,
         FreeTdsOnly, "FreeTDS cannot encrypt strictly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Translate(c.input, c.drivers);
            ADD_FAILURE() << "accepted";
        } catch (const DatabaseError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            // Checked for each refusal, whichever entry caused it, since the password is in each
            // input.
            EXPECT_EQ(text.find("topsecret"), std::string::npos) << text;
        }
    }
}

TEST(TranslateConnectionString, GivesTheLoginTimeoutToTheConnection) {
    // The four spellings cover both names, with and without the blank, and one in lower case.
    for (const char* key :
         {"Connect Timeout", "connection timeout", "ConnectTimeout", "ConnectionTimeout"}) {
        // The result is optional: an empty one does not equal 40, so an ignored key fails here
        // instead of reading as some default.
        EXPECT_EQ(
            TranslateConnectionString(
                ConnectionString::parse(std::string("Data Source=s;") + key + "=40"), Microsoft18)
                .loginTimeout,
            40u)
            << key;
    }
    // Without the entry the timeout stays empty, which is different from 0, a value that the
    // translation refuses.
    EXPECT_FALSE(TranslateConnectionString(ConnectionString::parse("Data Source=s"), Microsoft18)
                     .loginTimeout);
}

// A driver's message that quotes the connection string is withheld; any other is shown as it is,
// whatever text it shares with the password.
TEST(QuotesConnectionString, OnlyWhereTheStringOrItsPasswordEntryStands) {
    // The password is a single common letter on purpose. "Login failed" contains an "e" too, so a
    // search for the bare password would withhold nearly any message; only the entry "PWD=e" may
    // count.
    const std::string odbc = "Driver={FreeTDS};Server=srv;UID=sa;PWD=e";
    // "pwd = e" counts although its case and blanks differ from the string's own. "PWD is not a
    // keyword here" does not, because no value follows the key. An empty message quotes nothing.
    const std::pair<std::string, bool> cases[] = {
        {"[FreeTDS][SQL Server]Login failed for user 'sa'.", false},
        {"Can't open lib 'x;PWD=e;UID=sa' : file not found", true},
        {"Can't open lib 'x;pwd = e' : file not found", true},
        {"bad string: " + odbc, true},
        {"PWD is not a keyword here", false},
        {"", false},
    };
    for (const auto& [message, quotes] : cases) {
        EXPECT_EQ(QuotesConnectionString(message, odbc), quotes) << message;
    }
}

// ODBC connection-string readers written from the drivers' rules, independent of the engine's.
// The standard one (the driver manager's, Microsoft's): "key=value;", a value in braces running
// to its closing "}", "}}" standing for "}", and the next entry starting right after it.
// FreeTDS's: a value in braces runs literally to the first "}" followed by ";" or the end.
enum class Reader { Standard, FreeTds };

// At the top of the loop `i` stands at the start of a key. Each branch leaves it at the ";" after
// the value or at the end of the text, and the last step moves it over the ";". Malformed text is
// reported as a test failure and ends the reading, with the entries found so far returned.
std::map<std::string, std::string> ReadOdbcEntries(const std::string& text, Reader reader) {
    std::map<std::string, std::string> entries;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        if (equals == std::string::npos) {
            ADD_FAILURE() << "entry without = in " << text;
            break;
        }
        const std::string key = text.substr(i, equals - i);
        // The map keeps one value for a key, so a second entry of the same name would replace the
        // first unnoticed. This check is what reveals a smuggled second Driver or PWD.
        EXPECT_EQ(entries.count(key), 0u) << "key twice: " << key;
        std::string value;
        i = equals + 1;
        // A brace opens a quoted value only as its first character; in "a{b" it is plain text.
        if (i < text.size() && text[i] == '{') {
            ++i;
            if (reader == Reader::FreeTds) {
                std::size_t end = i;
                // Skips each "}" that is followed by something other than ";". In "{p}w}" the
                // first is followed by "w" and belongs to the value, the second ends the text and
                // closes it, which gives "p}w".
                while ((end = text.find('}', end)) != std::string::npos && end + 1 < text.size() &&
                       text[end + 1] != ';') {
                    ++end;
                }
                if (end == std::string::npos) {
                    ADD_FAILURE() << "unclosed brace in " << text;
                    return entries;
                }
                // Taken literally: a doubled "}}" stays two characters for this reader, which is
                // where it differs from the standard one.
                value = text.substr(i, end - i);
                i = end + 1;
            } else {
                // Reads "{a}}b}" as "a}b": the pair adds one brace, the single one closes the
                // value.
                for (;; ++i) {
                    if (i >= text.size()) {
                        ADD_FAILURE() << "unclosed brace in " << text;
                        return entries;
                    }
                    if (text[i] == '}') {
                        if (i + 1 < text.size() && text[i + 1] == '}') {
                            value += '}';
                            // Together with the loop's own step this passes both braces of the
                            // pair; without it the second would be taken for the closing one.
                            ++i;
                            continue;
                        }
                        // The break skips the loop's step, so the closing brace is passed here.
                        ++i;
                        break;
                    }
                    value += text[i];
                }
            }
            // Only ";" or the end may follow the closing brace. This catches a brace that was not
            // doubled: "{x}y}" closes after the x and leaves "y}" over.
            if (i < text.size() && text[i] != ';') {
                ADD_FAILURE() << "text after braces in " << text;
                return entries;
            }
        } else {
            // For the last entry find gives npos, which min turns into the length of the text.
            const std::size_t end = std::min(text.find(';', i), text.size());
            value = text.substr(i, end - i);
            i = end;
        }
        entries[key] = value;
        if (i < text.size()) {
            ++i;  // the ";"
        }
    }
    return entries;
}

// Both tests below run through these values. Some try to end their entry and add another, as
// "x};Driver={SQLite3};UID={y" does; others are only awkward, with quotes, blanks at the ends, a
// tab, no characters at all, or text that looks like an entry. The list must keep at least one
// value that FreeTDS cannot be given, because the FreeTDS test requires a refusal.
const std::string Hostile[] = {
    "a;b",
    "}",
    "{",
    "{x}",
    "p}w{d",
    "x=y",
    "=",
    "==x",
    "\"quoted\"",
    "'single'",
    "mixed'\"",
    " lead",
    "trail ",
    " both ",
    "a}};Driver={evil};{",
    ";Driver=evil;PWD=x",
    "中文密码😀",
    "tab\tinside",
    "",
    "}}}}",
    "{{;}}",
    "Trusted_Connection=Yes",
    "a}Driver=evil",
    "x};Driver={SQLite3};UID={y",
};

// Puts one value into password, user and database, so each of the three is tested for letting it
// break out. The quoting here is that of the tool's own string; the translation has to undo it and
// quote again for ODBC.
std::string LoginWith(const std::string& value) {
    const std::string quoted = ConnectionString::quoteValue(value);
    return "Provider=SQLOLEDB.1;Password=" + quoted +
           ";Persist Security Info=True;User ID=" + quoted + ";Initial Catalog=" + quoted +
           ";Data Source=srv";
}

TEST(TranslateConnectionString, EveryHostileValueArrivesAsOneValue) {
    for (const std::string& value : Hostile) {
        SCOPED_TRACE("value [" + value + "]");
        const std::string odbc = Translate(LoginWith(value), Microsoft18);
        // The maps must be equal, so an additional entry fails the test just as a changed or
        // missing value does.
        const std::map<std::string, std::string> expected = {
            {"Driver", "ODBC Driver 18 for SQL Server"},
            {"Server", "srv"},
            {"Database", value},
            {"UID", value},
            {"PWD", value}};
        EXPECT_EQ(ReadOdbcEntries(odbc, Reader::Standard), expected) << odbc;
    }
}

// For FreeTDS both the driver manager and the driver read the string; they must agree, and a
// value that cannot be written for both is refused without being named.
TEST(TranslateConnectionString, HostileValuesForFreeTdsArriveWholeOrAreRefused) {
    // Counts the refusals, so that the test can show at the end that the refusing path has run.
    int refused = 0;
    for (const std::string& value : Hostile) {
        SCOPED_TRACE("value [" + value + "]");
        // Without a "}" both readers see the same value, in braces or not. With one, braces do not
        // work for both: the standard reader needs "}}" where FreeTDS keeps two characters. Such a
        // value must be written bare, which rules out a ";", a leading "{", blanks at the ends and
        // a tab. So "p}w{d" can be sent and "{x}" cannot. The empty value has no "}", so the first
        // test ends the expression before front() and back(), which need a character.
        const bool representable =
            value.find('}') == std::string::npos ||
            (value.find(';') == std::string::npos && value.front() != '{' && value.front() != ' ' &&
             value.back() != ' ' && value.find('\t') == std::string::npos);
        std::string odbc;
        try {
            odbc = Translate(LoginWith(value), FreeTdsOnly);
        } catch (const DatabaseError& e) {
            // A refusal is right only for a value that cannot be written for both readers;
            // refusing more than that fails here.
            EXPECT_FALSE(representable) << e.what();
            EXPECT_NE(std::string(e.what()).find("which the FreeTDS driver cannot be given"),
                      std::string::npos)
                << e.what();
            // A value of one character could occur in the message by chance, so only longer ones
            // are looked for.
            if (value.size() > 1) {
                EXPECT_EQ(std::string(e.what()).find(value), std::string::npos) << e.what();
            }
            ++refused;
            // Translate threw, so `odbc` is still empty and there is nothing to read back.
            continue;
        }
        EXPECT_TRUE(representable) << odbc;
        const std::map<std::string, std::string> expected = {{"Driver", "FreeTDS"},
                                                             {"Server", "srv"},
                                                             {"Database", value},
                                                             {"UID", value},
                                                             {"PWD", value},
                                                             {"TDS_Version", "7.4"},
                                                             {"ClientCharset", "UTF-8"}};
        // The same string goes through both readers. One that only the driver understood would let
        // the driver manager see other entries, and the other way round.
        EXPECT_EQ(ReadOdbcEntries(odbc, Reader::Standard), expected) << odbc;
        EXPECT_EQ(ReadOdbcEntries(odbc, Reader::FreeTds), expected) << odbc;
    }
    // Guards the test itself: were no value refused, the checks in the catch block would have
    // tested nothing.
    EXPECT_GT(refused, 0);
}

TEST(QuoteOdbcValue, BracesOnlyWhatNeedsThem) {
    // An empty optional stands for a value that cannot be written in that form; only the FreeTDS
    // column has any.
    struct Case {
        std::string value;
        std::optional<std::string> standard;
        std::optional<std::string> freeTds;
    };
    // In the standard form "}" becomes "{}}}": the opening brace, the doubled one, the closing
    // one. An opening brace is not doubled, so "{" becomes "{{}" in both forms. FreeTDS gets
    // "a=b", "a{b" and "a}b}" bare where the standard form puts braces around them. The last three
    // rows need braces and hold a "}", so they have no form for FreeTDS.
    const Case cases[] = {
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"with space", "with space", "with space"},
        {"p@ss,w(o)rd!", "p@ss,w(o)rd!", "p@ss,w(o)rd!"},
        {"a;b", "{a;b}", "{a;b}"},
        {"a=b", "{a=b}", "a=b"},
        {"}", "{}}}", "}"},
        {"{", "{{}", "{{}"},
        {"a{b", "{a{b}", "a{b"},
        {"a}b}", "{a}}b}}}", "a}b}"},
        {" lead", "{ lead}", "{ lead}"},
        {"trail ", "{trail }", "{trail }"},
        {"new\nline", "{new\nline}", "{new\nline}"},
        {"x};y", "{x}};y}", std::nullopt},
        {"{x}", "{{x}}}", std::nullopt},
        {" }", "{ }}}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Without a second argument the standard form is used.
        EXPECT_EQ(QuoteOdbcValue(c.value), c.standard);
        EXPECT_EQ(QuoteOdbcValue(c.value, OdbcQuoting::FreeTds), c.freeTds);
    }
}

TEST(ParseOdbcConnectionString, ReadsBracedValues) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // The blank after "s" and the one before "PWD" are dropped. Inside the braces the ";" is plain
    // text and "}}" stands for one brace, so "{a;}}b}" gives "a;}b".
    EXPECT_EQ(ParseOdbcConnectionString("Driver={ODBC Driver 18};Server=s ; PWD={a;}}b}"),
              (Entries{{"Driver", "ODBC Driver 18"}, {"Server", "s"}, {"PWD", "a;}b"}}));
    // The empty entry between the two semicolons is skipped, and the semicolon at the end adds
    // none.
    EXPECT_EQ(ParseOdbcConnectionString("A=1;;B=2;"), (Entries{{"A", "1"}, {"B", "2"}}));
}

// Case is ignored, and the path of the driver's library counts as well as its name. That is wider
// than what the Driver entry of the tool's string may hold, where the translation refuses a path.
TEST(IsFreeTdsDriver, KnowsItsNamesAndLibrary) {
    EXPECT_TRUE(IsFreeTdsDriver("FreeTDS"));
    EXPECT_TRUE(IsFreeTdsDriver("freetds"));
    EXPECT_TRUE(IsFreeTdsDriver("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"));
    EXPECT_FALSE(IsFreeTdsDriver("ODBC Driver 18 for SQL Server"));
}

}  // namespace
}  // namespace ds
