// The table list of the main window: the user tables of the connected database, by bare name,
// as the catalogue query on the data module's tableQuery returns them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "DataModule.h"

namespace ds {

// Objects of type U other than sysdiagrams, not shipped with the server and not published for
// replication, sorted by name. Sent unchanged: it takes no input.
inline constexpr std::string_view UserTablesQuery =
    "SELECT * FROM sys.objects WHERE  type in (N'U') and [name]<>'sysdiagrams' and "
    "is_ms_shipped=0 and is_published=0 and is_schema_published=0 order by [name]";

inline constexpr std::string_view DatabaseConnectionFailedMessage = "数据库连接失败";

struct UserTablesResult {
    // Whether the query opened; only then do `tables` replace the table list.
    bool opened = false;
    // Whether anything failed (opening, or reading the rows).
    bool failed = false;
    // The names read, in result order; after a failure while reading, those read so far.
    std::vector<std::string> tables;
    // The object_id of each name's row, as text (empty where the result has no such column).
    std::vector<std::string> objectIds;
    // The failure's cause (FailureCause), when one came.
    std::string failureCause;
};

// Sets the text of dm.tableQuery, opens it (connecting the main connection when needed), reads
// the "name" column of every row and closes it. Never throws: a failure is reported in the
// result.
UserTablesResult ReadUserTables(DataModule& dm);

}  // namespace ds
