/*
 * Builds the caption by parsing the connection string and appending its parts to the tool name.
 */
#include "WindowCaption.h"

#include <exception>

#include "ConnectionString.h"

namespace ds {

std::string MainWindowCaption(const std::optional<std::string>& listedConnection, bool demo) {
    std::string caption(ToolName);
    if (!listedConnection) {
        return caption;
    }
    try {
        const ConnectionString settings = ConnectionString::parse(*listedConnection);
        const std::string server = settings.value("Data Source").value_or("");
        const std::string database = settings.value("Initial Catalog").value_or("");
        caption += " — " + server;
        if (!database.empty()) {
            caption += " / " + database;
        }
    } catch (const std::exception&) {
        // Nothing has been added yet when parsing or a lookup throws, so this is the bare tool
        // name, without the demo suffix.
        return caption;
    }
    if (demo) {
        caption += DemoCaptionSuffix;
    }
    return caption;
}

}  // namespace ds
