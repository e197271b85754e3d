#include "TableDetails.h"

#include <memory>

namespace ds {

std::vector<TableDetail> ReadTableDetails(DataModule& dm) {
    const std::unique_ptr<DbQuery> query = dm.createQuery();
    query->setSql({TableDetailsQuery});
    query->open();
    std::vector<TableDetail> details;
    details.reserve(query->recordCount());
    for (query->first(); !query->eof(); query->next()) {
        TableDetail detail;
        detail.objectId = query->fieldByName("ObjectId").asString();
        detail.schema = query->fieldByName("SchemaName").asString();
        if (const SqlValue& rows = query->fieldByName("TableRows").value();
            rows.type == ValueType::Integer && rows.integer >= 0) {
            detail.rows = static_cast<std::uint64_t>(rows.integer);
        }
        details.push_back(std::move(detail));
    }
    query->close();
    return details;
}

}  // namespace ds
