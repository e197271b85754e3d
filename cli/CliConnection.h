// The connection of a datascript-cli run: the tool's connection string built from the
// command line's connection options, over the one of Conn.ini when --config names its folder.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "CliOptions.h"

namespace ds::cli {

// Asks for the password of `user` (on the terminal).
using PasswordPrompt = std::function<std::string(const std::string& user)>;

// The password for a login given with -U: the variable named by --password-env, else the file
// of --password-file, else DATASCRIPT_PASSWORD, else sqlcmd's SQLCMDPASSWORD, else `prompt`.
// Throws UsageFailure when the named variable is not set, CommandFailure for a password file
// that is refused (ReadPasswordFile).
std::string LoginPassword(const ConnectionOptions& options, const std::string& user,
                          const PasswordPrompt& prompt);

// The connection string for `options`: the settings dialog's form for the server, login and
// database given (`listing`: its form naming the master database, from which the dialog lists
// the databases). `loaded` is Conn.ini's connection string when --config was given: used as it
// is when no connection flag is given and not `listing`, else read as the dialog reads it, the
// flags given winning. --driver adds its Driver entry, -C and -N theirs (Trust Server
// Certificate, Encrypt). Throws UsageFailure when neither a login (-U) nor -E is given without
// --config, or the password cannot be had.
std::string ConnectionStringFor(const ConnectionOptions& options,
                                const std::optional<std::string>& loaded, bool listing,
                                const PasswordPrompt& prompt);

}  // namespace ds::cli
