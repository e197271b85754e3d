// The settings dialog's connection strings: the forms it writes, the reading of a string back
// into its boxes, and the box states of the two login modes.
#include "ConnectionForm.h"

#include <gtest/gtest.h>

#include "ConnectionString.h"

namespace ds {
namespace {

// The braces fill ConnectionSettings in member order: mode, server, user, password, database. Four
// of these are strings, so two of them swapped would still compile and show up only as failing
// comparisons.
ConnectionSettings Login(std::string server, std::string user, std::string password,
                         std::string database) {
    return {LoginMode::Login, std::move(server), std::move(user), std::move(password),
            std::move(database)};
}

ConnectionSettings Integrated(std::string server, std::string database) {
    // User and password hold the word "ignored" so that a builder which let them into an
    // integrated string would fail the exact texts and the entry count below.
    return {LoginMode::Integrated, std::move(server), "ignored", "ignored", std::move(database)};
}

// Whole strings are compared, so the uneven blanks count: the integrated form has one before
// Integrated Security, one before Initial Catalog and one after that key's "=", while the login
// form has none of them. The listing builder gives the same text as the plain one but names Master
// in place of the database in the settings, here Shop.
TEST(ConnectionForm, BuildsTheFourFormsPieceByPiece) {
    struct Case {
        const char* name;
        std::string built;
        std::string expected;
    };
    // The strings are built while the table is filled, so the loop only compares. The quoting rows
    // show that a value is put in quotes when it holds ";" or a quote, or has blanks at its edges,
    // as " db " does. Double quotes enclose o'neil; p;w="x" holds double quotes itself and gets
    // single ones. In the integrated row the blank after "Initial Catalog=" stays outside the
    // quotes.
    const Case cases[] = {
        {"login", BuildConnectionString(Login("srv", "sa", "pw", "Shop")),
         "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;"
         "Initial Catalog=Shop;Data Source=srv"},
        {"login, blank password", BuildConnectionString(Login("srv", "sa", "", "Shop")),
         "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;"
         "Initial Catalog=Shop;Data Source=srv"},
        {"integrated", BuildConnectionString(Integrated("srv", "Shop")),
         "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
         "Initial Catalog= Shop;Data Source=srv"},
        {"login listing", BuildListingConnectionString(Login("srv", "u", "pw", "Shop")),
         "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=u;"
         "Initial Catalog=Master;Data Source=srv"},
        {"integrated listing", BuildListingConnectionString(Integrated("srv", "Shop")),
         "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
         "Initial Catalog= Master;Data Source=srv"},
        {"values that would add entries are quoted",
         BuildConnectionString(Login("a;Data Source=evil", "o'neil", "p;w=\"x\"", " db ")),
         "Provider=SQLOLEDB.1;Password='p;w=\"x\"';Persist Security Info=True;"
         "User ID=\"o'neil\";Initial Catalog=\" db \";Data Source=\"a;Data Source=evil\""},
        {"integrated, quoted values", BuildConnectionString(Integrated("  ", "x;y")),
         "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
         "Initial Catalog= \"x;y\";Data Source=\"  \""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.built, c.expected) << c.name;
    }
}

// Whatever the user types, the provider reads back exactly the typed values and no other entry.
TEST(ConnectionForm, ProviderReadsTypedValuesBackUnchanged) {
    // These values collide with the syntax on purpose: "=" and ";" inside a value, blanks at the
    // edges, a lone quote of each kind, and text that looks like another entry. The password p"';;
    // holds both kinds of quote, so whichever kind encloses it, the same kind inside has to be
    // doubled.
    const ConnectionSettings typed[] = {
        Login("srv", "sa", "pw", "Shop"),
        Login("srv\\inst,1433", "dom\\user", "a=b;c", "Db;Name"),
        Login(" srv ", "'", "\"", "''"),
        Login("x;Password=stolen", "u;Initial Catalog=master", "p\"';;", "=db="),
    };
    for (const ConnectionSettings& s : typed) {
        const std::string text = BuildConnectionString(s);
        const ConnectionString parsed = ConnectionString::parse(text);
        // The six are Provider, Password, Persist Security Info, User ID, Initial Catalog and Data
        // Source. If the server x;Password=stolen went in unquoted, its ";" would start an extra
        // entry, which the count reveals even where a lookup by key might not.
        EXPECT_EQ(parsed.entries().size(), 6u) << text;
        EXPECT_EQ(parsed.value("Data Source"), s.server) << text;
        EXPECT_EQ(parsed.value("User ID"), s.user) << text;
        EXPECT_EQ(parsed.value("Password"), s.password) << text;
        EXPECT_EQ(parsed.value("Initial Catalog"), s.database) << text;
    }
    const ConnectionSettings integrated = Integrated("a;Integrated Security=no", " d;b ");
    const ConnectionString parsed = ConnectionString::parse(BuildConnectionString(integrated));
    // The five are Provider, Integrated Security, Persist Security Info, Initial Catalog and Data
    // Source. User ID and Password are absent, and the server's own "Integrated Security=no" has
    // to stay part of the server's value.
    EXPECT_EQ(parsed.entries().size(), 5u);
    EXPECT_EQ(parsed.value("Data Source"), integrated.server);
    // This parser finds the key in spite of the blank the integrated form writes before it;
    // ReadConnectionString, tested next, does not.
    EXPECT_EQ(parsed.value("Initial Catalog"), integrated.database);
    EXPECT_EQ(parsed.value("Integrated Security"), "SSPI");
}

// The round trip depends on the order in which the login form writes its entries. Persist Security
// Info=True sets the user box back to "sa" but leaves the password box alone, so Password may
// stand before it while User ID must come after it.
TEST(ConnectionForm, ReadsEachBuiltFormBackIntoTheBoxes) {
    const ConnectionSettings typed[] = {
        Login("srv", "sa", "pw", "Shop"),
        Login("srv", "admin", "", "Shop"),
        Login(" srv ", "o'neil", "a=b;c", "Db;Name"),
        Login("s;Persist Security Info=False", "u;User ID=x", "\"';=", " d "),
        Login("srv", "=u", "=pw=", "=db"),
    };
    for (const ConnectionSettings& s : typed) {
        const std::string text = BuildConnectionString(s);
        const ConnectionFormState state = ReadConnectionString(text);
        EXPECT_EQ(state.mode, LoginMode::Login) << text;
        EXPECT_EQ(state.server, s.server) << text;
        EXPECT_EQ(state.boxes.user.text, s.user) << text;
        EXPECT_TRUE(state.boxes.user.enabled) << text;
        EXPECT_EQ(state.boxes.password.text, s.password) << text;
        // This holds for the row with the empty password too: an empty Password entry leaves the
        // box open for typing, unlike a ticked blank-password box, which disables it.
        EXPECT_TRUE(state.boxes.password.enabled) << text;
        EXPECT_TRUE(state.boxes.blankPasswordEnabled) << text;
        EXPECT_EQ(state.databases, std::vector<std::string>{s.database}) << text;
        EXPECT_EQ(state.chosen, 0u) << text;
    }

    // " Initial Catalog" with its leading blank is no recognised key: no database comes back.
    const ConnectionFormState integrated =
        ReadConnectionString(BuildConnectionString(Integrated("x;y=z", "Shop;a")));
    EXPECT_EQ(integrated.mode, LoginMode::Integrated);
    // Data Source is written without a blank before it in the integrated form, so the server comes
    // back although the database does not.
    EXPECT_EQ(integrated.server, "x;y=z");
    EXPECT_EQ(integrated.boxes.user.text, "");
    EXPECT_FALSE(integrated.boxes.user.enabled);
    EXPECT_EQ(integrated.boxes.password.text, "");
    EXPECT_FALSE(integrated.boxes.password.enabled);
    EXPECT_FALSE(integrated.boxes.blankPasswordEnabled);
    EXPECT_TRUE(integrated.databases.empty());
    EXPECT_EQ(integrated.chosen, std::nullopt);
}

// Reading starts from the login defaults, user "sa" and an empty password, and applies the
// elements from left to right. A malformed element ends the reading without an error, and whatever
// was applied before it stays: "Data Source=s;;Initial Catalog=d" gives server s and no database.
TEST(ConnectionForm, ReadingFollowsTheElementsInOrder) {
    struct Case {
        const char* name;
        const char* text;
        LoginMode mode;
        const char* server;
        const char* user;
        const char* password;
        std::vector<std::string> databases;
    };
    // Keys must match in letter case and blanks. For Persist Security Info the value "True"
    // selects the login mode, while "true", "False" and "No" all select the integrated one. A
    // missing "=" is skipped after an unknown key such as Junk but ends the reading after a known
    // one such as Password. Blanks around a quoted value are dropped; those of an unquoted value
    // are part of it.
    const Case cases[] = {
        {"empty string", "", LoginMode::Login, "", "sa", "", {}},
        {"provider only", "Provider=SQLOLEDB.1", LoginMode::Login, "", "sa", "", {}},
        {"key in other letter case", "data source=srv", LoginMode::Login, "", "sa", "", {}},
        {"blank before key", "Provider=x; Data Source=srv", LoginMode::Login, "", "sa", "", {}},
        {"blank after key", "Data Source =srv", LoginMode::Login, "", "sa", "", {}},
        {"lower-case true selects integrated",
         "Persist Security Info=true;Data Source=s",
         LoginMode::Integrated,
         "s",
         "",
         "",
         {}},
        {"user before persist is overwritten",
         "User ID=bob;Persist Security Info=True",
         LoginMode::Login,
         "",
         "sa",
         "",
         {}},
        {"user after persist stays",
         "Persist Security Info=True;User ID=bob",
         LoginMode::Login,
         "",
         "bob",
         "",
         {}},
        {"user before integrated persist is emptied",
         "User ID=bob;Persist Security Info=False",
         LoginMode::Integrated,
         "",
         "",
         "",
         {}},
        {"password before login persist survives",
         "Password=pw;Persist Security Info=True",
         LoginMode::Login,
         "",
         "sa",
         "pw",
         {}},
        {"password before integrated persist is emptied",
         "Password=pw;Persist Security Info=No",
         LoginMode::Integrated,
         "",
         "",
         "",
         {}},
        {"value is everything after the first =",
         "Password=a=b=c",
         LoginMode::Login,
         "",
         "sa",
         "a=b=c",
         {}},
        {"unquoted value kept with its blanks",
         "Data Source= srv ",
         LoginMode::Login,
         " srv ",
         "sa",
         "",
         {}},
        {"quotes inside an unquoted value stay",
         "Password=a'b\"c;Data Source=s",
         LoginMode::Login,
         "s",
         "sa",
         "a'b\"c",
         {}},
        {"quoted value with doubled quote",
         "Password='it''s;x'",
         LoginMode::Login,
         "",
         "sa",
         "it's;x",
         {}},
        {"quoted value after blanks",
         "Data Source=  \"a;b\"  ;User ID=u",
         LoginMode::Login,
         "a;b",
         "u",
         "",
         {}},
        {"every catalog appended",
         "Initial Catalog=a;Initial Catalog=b",
         LoginMode::Login,
         "",
         "sa",
         "",
         {"a", "b"}},
        {"unknown key without = skipped",
         "Junk;Data Source=s",
         LoginMode::Login,
         "s",
         "sa",
         "",
         {}},
        {"trailing ; ends after the rest applied",
         "Data Source=s;User ID=u;Initial Catalog=d;",
         LoginMode::Login,
         "s",
         "u",
         "",
         {"d"}},
        {"empty element ends the reading",
         "Data Source=s;;Initial Catalog=d",
         LoginMode::Login,
         "s",
         "sa",
         "",
         {}},
        {"leading ; ends the reading", ";Data Source=s", LoginMode::Login, "", "sa", "", {}},
        {"recognised key without = ends the reading",
         "Data Source=s;Password;User ID=u",
         LoginMode::Login,
         "s",
         "sa",
         "",
         {}},
        {"unclosed quote ends the reading",
         "Data Source=s;Password=\"pw;User ID=u",
         LoginMode::Login,
         "s",
         "sa",
         "",
         {}},
        {"text after a closing quote ends the reading",
         "User ID=u;Password='a'b;Data Source=s",
         LoginMode::Login,
         "",
         "u",
         "",
         {}},
    };
    for (const Case& c : cases) {
        const ConnectionFormState state = ReadConnectionString(c.text);
        EXPECT_EQ(state.mode, c.mode) << c.name;
        EXPECT_EQ(state.server, c.server) << c.name;
        EXPECT_EQ(state.boxes.user.text, c.user) << c.name;
        EXPECT_EQ(state.boxes.password.text, c.password) << c.name;
        EXPECT_EQ(state.databases, c.databases) << c.name;
        // The first database read is the chosen one, also when several were read: catalogs a and b
        // give index 0. Without a database there is no choice.
        EXPECT_EQ(state.chosen, c.databases.empty() ? std::nullopt : std::optional<std::size_t>(0))
            << c.name;
        // Whether the boxes are enabled follows from the mode alone, so the table carries no
        // column for it; an early end of the reading does not change that.
        const bool login = c.mode == LoginMode::Login;
        EXPECT_EQ(state.boxes.user.enabled, login) << c.name;
        EXPECT_EQ(state.boxes.password.enabled, login) << c.name;
        EXPECT_EQ(state.boxes.blankPasswordEnabled, login) << c.name;
    }
}

TEST(ConnectionForm, ModeStatesAndBlankPassword) {
    const ModeBoxes integrated = ModeStates(LoginMode::Integrated);
    EXPECT_EQ(integrated.user.text, "");
    EXPECT_FALSE(integrated.user.enabled);
    EXPECT_EQ(integrated.password.text, "");
    EXPECT_FALSE(integrated.password.enabled);
    EXPECT_FALSE(integrated.blankPasswordEnabled);

    const ModeBoxes login = ModeStates(LoginMode::Login);
    // The same "sa" is what reading an empty connection string leaves in the user box.
    EXPECT_EQ(login.user.text, "sa");
    EXPECT_TRUE(login.user.enabled);
    EXPECT_EQ(login.password.text, "");
    EXPECT_TRUE(login.password.enabled);
    EXPECT_TRUE(login.blankPasswordEnabled);

    // Ticking drops the typed text as well as disabling the box, so "secret" is gone and a later
    // untick cannot bring it back from this state.
    const BoxState ticked = BlankPasswordState(BoxState{"secret", true}, true);
    EXPECT_EQ(ticked.text, "");
    EXPECT_FALSE(ticked.enabled);
    // Unticking enables the box even though it came in disabled, and keeps the text it was given.
    const BoxState unticked = BlankPasswordState(BoxState{"typed", false}, false);
    EXPECT_EQ(unticked.text, "typed");
    EXPECT_TRUE(unticked.enabled);
}

}  // namespace
}  // namespace ds
