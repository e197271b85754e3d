/*
 * Runs the user tables query and collects the names in row order; an exception sets failed, while
 * opened and the names read before it are kept.
 */
#include "UserTables.h"

#include <exception>

namespace ds {

UserTablesResult ReadUserTables(TDM& dm) {
    UserTablesResult result;
    DbQuery& query = dm.ADO_table;
    try {
        query.setSql({UserTablesQuery});
        query.open();
        result.opened = true;
        query.first();
        while (!query.eof()) {
            result.tables.push_back(query.fieldByName("name").asString());
            query.next();
        }
        query.close();
    } catch (const std::exception&) {
        result.failed = true;
    }
    return result;
}

}  // namespace ds
