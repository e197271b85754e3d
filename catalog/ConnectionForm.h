// What the database settings dialog does, as plain data: the connection strings it writes (the
// login and the integrated-security form, and their listing forms that name the master database),
// the reading of an existing connection string into the dialog's boxes, and the box states of the
// two login modes. The dialog copies these states onto its controls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

enum class LoginMode {
    Integrated,  // Windows integrated security: no user name, no password
    Login,       // SQL Server login with user name and password
};

// What the user typed or chose; every value goes into the connection string as it is, quoted
// only where it would otherwise change the string's entries.
struct ConnectionSettings {
    LoginMode mode = LoginMode::Login;
    std::string server;
    std::string user;
    std::string password;
    std::string database;
};

// The connection string that OK hands to the probe and then to the main connection.
std::string BuildConnectionString(const ConnectionSettings& settings);
// The same form naming the database "Master", for listing the server's databases; the
// settings' database is not used.
std::string BuildListingConnectionString(const ConnectionSettings& settings);

// A one-line box: its text and whether it takes input (a disabled box shows the button-face
// colour, an enabled one the window colour).
struct BoxState {
    std::string text;
    bool enabled = true;
};

// The boxes that follow the login mode.
struct ModeBoxes {
    BoxState user{"sa", true};
    BoxState password{"", true};
    bool blankPasswordEnabled = true;
};

// The boxes as selecting `mode` leaves them: integrated mode empties and disables user and
// password and disables the blank-password box; login mode sets the user to "sa", empties the
// password and enables all three.
ModeBoxes ModeStates(LoginMode mode);

// The password box after the blank-password box's tick changed: ticking empties and disables
// it; removing the tick enables it and keeps its text.
BoxState BlankPasswordState(const BoxState& password, bool ticked);

// Every box of the dialog, as a new dialog shows them before and after reading.
struct ConnectionFormState {
    LoginMode mode = LoginMode::Login;
    std::string server;
    ModeBoxes boxes;
    std::vector<std::string> databases;
    std::optional<std::size_t> chosen;  // position in `databases`, nullopt while none is chosen
};

// Reads a connection string into the boxes of a new dialog. Elements are split at ";" (not
// inside a quoted value) and read first to last; a key counts only when it equals one of
// "Persist Security Info", "Data Source", "Initial Catalog", "User ID" and "Password" exactly,
// and its value is everything after the element's first "=" (unquoted when quoted). The mode is
// applied when "Persist Security Info" is met, so entries read before it may be overwritten.
// Reading ends silently at an empty element, at a recognised key without "=", or at a quoted
// value that is not well formed; what was read until then stays. Never throws.
ConnectionFormState ReadConnectionString(std::string_view text);

}  // namespace ds
