/*
 * Turns the connection options, and a loaded connection string where there is one, into the string
 * to connect with. The loaded settings come first and the options override them one by one; the
 * string is then built afresh, with driver, certificate and encryption keywords appended last. A
 * password is looked up only for a login by name.
 */
#include "CliConnection.h"

#include <cstdlib>

#include "CliErrors.h"
#include "CliText.h"
#include "ConnectionForm.h"
#include "ConnectionString.h"
#include "PasswordFile.h"

namespace ds::cli {

namespace {

constexpr const char* DefaultPasswordVariable = "DATASCRIPT_PASSWORD";
// sqlcmd's own, after the tool's.
constexpr const char* SqlcmdPasswordVariable = "SQLCMDPASSWORD";

// A variable set to an empty string still counts as found, which ends the search in LoginPassword
// before the prompt.
std::optional<std::string> Environment(const std::string& name) {
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

bool AnyConnectionFlag(const ConnectionOptions& o) {
    return o.server || o.database || o.user || o.integrated || o.driver || o.passwordVariable ||
           o.passwordFile || o.trustServerCertificate || o.encrypt;
}

// Carries over only the mode, server, user, password and chosen database; other keywords of the
// loaded string are not kept.
ConnectionSettings SettingsOf(const std::string& connectionString) {
    const ConnectionFormState state = ReadConnectionString(connectionString);
    ConnectionSettings settings;
    settings.mode = state.mode;
    settings.server = state.server;
    settings.user = state.boxes.user.text;
    settings.password = state.boxes.password.text;
    if (state.chosen && *state.chosen < state.databases.size()) {
        settings.database = state.databases[*state.chosen];
    }
    return settings;
}

}  // namespace

// The first source that answers wins: named variable, password file, the two default variables,
// then the prompt. A named variable that is not set throws instead of falling through.
std::string LoginPassword(const ConnectionOptions& options, const std::string& user,
                          const PasswordPrompt& prompt) {
    if (options.passwordVariable) {
        if (std::optional<std::string> value = Environment(*options.passwordVariable)) {
            return *value;
        }
        throw UsageFailure("--password-env: " + Tr("the environment variable {0} is not set",
                                                   {*options.passwordVariable}));
    }
    if (options.passwordFile) {
        return ReadPasswordFile(*options.passwordFile);
    }
    for (const char* variable : {DefaultPasswordVariable, SqlcmdPasswordVariable}) {
        if (std::optional<std::string> value = Environment(variable)) {
            return *value;
        }
    }
    return prompt(user);
}

std::string ConnectionStringFor(const ConnectionOptions& options,
                                const std::optional<std::string>& loaded, bool listing,
                                const PasswordPrompt& prompt) {
    // With nothing to override, the loaded string goes back verbatim, keywords that SettingsOf
    // would drop included. A listing is rebuilt even then, as it has its own builder.
    if (loaded && !AnyConnectionFlag(options) && !listing) {
        return *loaded;
    }
    ConnectionSettings settings;
    if (loaded) {
        settings = SettingsOf(*loaded);
    } else if (!options.user && !options.integrated) {
        throw UsageFailure(
            Tr("no login: name one with -U NAME, or use -E for integrated security"));
    }
    if (options.server) {
        settings.server = *options.server;
    }
    if (options.database) {
        settings.database = *options.database;
    }
    // Tested before the user, so with both given the user is ignored and no password is sought.
    if (options.integrated) {
        settings.mode = LoginMode::Integrated;
        settings.user.clear();
        settings.password.clear();
    } else if (options.user) {
        settings.mode = LoginMode::Login;
        settings.user = *options.user;
        settings.password = LoginPassword(options, settings.user, prompt);
    } else if ((options.passwordVariable || options.passwordFile) &&
               settings.mode == LoginMode::Login) {
        // The loaded user stays and only its password is replaced. Without either option the
        // loaded password is kept and the default variables are not consulted.
        settings.password = LoginPassword(options, settings.user, prompt);
    }
    std::string text =
        listing ? BuildListingConnectionString(settings) : BuildConnectionString(settings);
    if (options.driver) {
        text += ";Driver=" + ConnectionString::quoteValue(*options.driver);
    }
    if (options.trustServerCertificate) {
        text += ";Trust Server Certificate=True";
    }
    if (options.encrypt) {
        text += ";Encrypt=" + *options.encrypt;
    }
    return text;
}

}  // namespace ds::cli
