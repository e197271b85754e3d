#include "ConnectionForm.h"

#include <array>

#include "ConnectionString.h"

namespace ds {

namespace {

constexpr std::string_view LoginPrefix = "Provider=SQLOLEDB.1;Password=";
constexpr std::string_view IntegratedPrefix =
    "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; Initial Catalog= ";

std::string Quoted(std::string_view value) {
    return ConnectionString::quoteValue(value);
}

std::string LoginForm(const ConnectionSettings& s, std::string_view database) {
    std::string out(LoginPrefix);
    out += Quoted(s.password);
    out += ";Persist Security Info=True;User ID=";
    out += Quoted(s.user);
    out += ";Initial Catalog=";
    out += database;
    out += ";Data Source=";
    out += Quoted(s.server);
    return out;
}

std::string IntegratedForm(const ConnectionSettings& s, std::string_view database) {
    std::string out(IntegratedPrefix);
    out += database;
    out += ";Data Source=";
    out += Quoted(s.server);
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Position just past the quoted text that opens at `open`, or npos when it is not closed.
// A quote written twice inside stands for one.
std::size_t SkipQuoted(std::string_view text, std::size_t open) {
    const char quote = text[open];
    std::size_t i = open + 1;
    while (i < text.size()) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

// Splits at ";" as SplitString does (an empty text gives no elements; n separators outside
// quotes give n + 1 elements), except that a ";" inside a quoted value does not split. A value
// is quoted when, after its element's first "=" and any blanks, it opens with a quote.
std::vector<std::string_view> SplitElements(std::string_view text) {
    std::vector<std::string_view> elements;
    if (text.empty()) {
        return elements;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t i = start;
        while (i < text.size() && text[i] != ';' && text[i] != '=') {
            ++i;
        }
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && IsBlank(text[i])) {
                ++i;
            }
            if (i < text.size() && IsQuote(text[i])) {
                i = SkipQuoted(text, i);
                if (i == std::string_view::npos) {
                    i = text.size();
                }
            }
            while (i < text.size() && text[i] != ';') {
                ++i;
            }
        }
        elements.push_back(text.substr(start, i - start));
        if (i >= text.size()) {
            return elements;
        }
        start = i + 1;
    }
}

// The value as the user meant it: a quoted value loses its quotes (and the blanks around them),
// any other value is kept exactly. nullopt for a quoted value that is not well formed.
std::optional<std::string> ValueOf(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && IsBlank(raw[i])) {
        ++i;
    }
    if (i >= raw.size() || !IsQuote(raw[i])) {
        return std::string(raw);
    }
    const std::size_t end = SkipQuoted(raw, i);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    for (std::size_t j = end; j < raw.size(); ++j) {
        if (!IsBlank(raw[j])) {
            return std::nullopt;
        }
    }
    const char quote = raw[i];
    std::string value;
    for (std::size_t j = i + 1; j + 1 < end; ++j) {
        value.push_back(raw[j]);
        if (raw[j] == quote) {
            ++j;  // the second of a doubled quote
        }
    }
    return value;
}

enum class Key { PersistSecurityInfo, DataSource, InitialCatalog, UserId, Password };

std::optional<Key> Recognise(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, Key>, 5> Keys{{
        {"Persist Security Info", Key::PersistSecurityInfo},
        {"Data Source", Key::DataSource},
        {"Initial Catalog", Key::InitialCatalog},
        {"User ID", Key::UserId},
        {"Password", Key::Password},
    }};
    for (const auto& [name, which] : Keys) {
        if (key == name) {
            return which;
        }
    }
    return std::nullopt;
}

void Apply(ConnectionFormState& state, Key key, std::string value) {
    switch (key) {
        case Key::PersistSecurityInfo:
            state.mode = value == "True" ? LoginMode::Login : LoginMode::Integrated;
            if (state.mode == LoginMode::Integrated) {
                state.boxes = ModeStates(LoginMode::Integrated);
            } else {
                // The password read so far stays; the user name starts again from "sa".
                state.boxes.password.enabled = true;
                state.boxes.user = BoxState{"sa", true};
                state.boxes.blankPasswordEnabled = true;
            }
            break;
        case Key::DataSource:
            state.server = std::move(value);
            break;
        case Key::InitialCatalog:
            state.databases.push_back(std::move(value));
            state.chosen = 0;
            break;
        case Key::UserId:
            state.boxes.user.text = std::move(value);
            break;
        case Key::Password:
            state.boxes.password.text = std::move(value);
            break;
    }
}

}  // namespace

std::string BuildConnectionString(const ConnectionSettings& settings) {
    const std::string database = Quoted(settings.database);
    return settings.mode == LoginMode::Login ? LoginForm(settings, database)
                                             : IntegratedForm(settings, database);
}

std::string BuildListingConnectionString(const ConnectionSettings& settings) {
    return settings.mode == LoginMode::Login ? LoginForm(settings, "Master")
                                             : IntegratedForm(settings, "Master");
}

ModeBoxes ModeStates(LoginMode mode) {
    if (mode == LoginMode::Integrated) {
        return ModeBoxes{BoxState{"", false}, BoxState{"", false}, false};
    }
    return ModeBoxes{BoxState{"sa", true}, BoxState{"", true}, true};
}

BoxState BlankPasswordState(const BoxState& password, bool ticked) {
    if (ticked) {
        return BoxState{"", false};
    }
    return BoxState{password.text, true};
}

ConnectionFormState ReadConnectionString(std::string_view text) {
    ConnectionFormState state;
    for (std::string_view element : SplitElements(text)) {
        if (element.empty()) {
            break;
        }
        const std::size_t equals = element.find('=');
        const std::optional<Key> key = Recognise(element.substr(0, equals));
        if (!key) {
            continue;
        }
        if (equals == std::string_view::npos) {
            break;
        }
        std::optional<std::string> value = ValueOf(element.substr(equals + 1));
        if (!value) {
            break;
        }
        Apply(state, *key, std::move(*value));
    }
    return state;
}

}  // namespace ds
