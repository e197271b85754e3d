/*
 * Reads the table list in one pass, turning a standard exception into fields of the result.
 */
#include "UserTables.h"

#include <exception>

#include "MessageSink.h"

namespace ds {

UserTablesResult ReadUserTables(DataModule& dm) {
    UserTablesResult result;
    DbQuery& query = dm.tableQuery;
    try {
        query.setSql({UserTablesQuery});
        query.open();
        // Set before any row is read, so a failure in the loop leaves both opened and failed true,
        // with partial lists.
        result.opened = true;
        query.first();
        DbField* objectId = query.findField("object_id");
        while (!query.eof()) {
            result.tables.push_back(query.fieldByName("name").asString());
            result.objectIds.push_back(objectId ? objectId->asString() : std::string());
            query.next();
        }
        query.close();
    } catch (const std::exception& failure) {
        result.failed = true;
        result.failureCause = FailureCause(failure);
    }
    return result;
}

}  // namespace ds
