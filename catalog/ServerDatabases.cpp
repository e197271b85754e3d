#include "ServerDatabases.h"

namespace ds {

void ReadServerDatabases(DbQuery& query, const std::function<void(const std::string&)>& add) {
    query.setSql({DatabaseListQuery});
    query.open();
    const std::size_t rows = query.recordCount();
    for (std::size_t i = 0; i < rows; ++i) {
        add(query.fieldByName("Name").asString());
        query.next();
    }
}

}  // namespace ds
