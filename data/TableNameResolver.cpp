#include "TableNameResolver.h"

#include <algorithm>
#include <memory>

#include "CaseFolding.h"
#include "DataModule.h"
#include "TextHelpers.h"

namespace ds {

namespace {

// The key under which the server takes names as equal: trailing blanks dropped, letter case
// folded (the folding that SameText compares by).
std::string NameKey(std::string_view name) {
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    return CaseFolded(name);
}

std::string AmbiguityMessage(const std::string& table, const std::vector<std::string>& schemas) {
    std::string message = "表名“" + table + "”在多个架构中都有：";
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        if (i != 0) {
            message += "、";
        }
        message += QuoteName(schemas[i]);
    }
    return message;
}

}  // namespace

const std::string_view UserTableSchemasQuery =
    "select s.name SchemaName,t.name TableName from sys.tables t join sys.schemas s on "
    "s.schema_id=t.schema_id where t.name<>'sysdiagrams' and t.is_ms_shipped=0 and "
    "t.is_published=0 and t.is_schema_published=0";

std::string QualifiedName(const ResolvedTable& table) {
    if (table.schema.empty()) {
        return QuoteName(table.name);
    }
    return QuoteName(table.schema) + "." + QuoteName(table.name);
}

AmbiguousTableName::AmbiguousTableName(std::string table, std::vector<std::string> schemas)
    : DatabaseError(AmbiguityMessage(table, schemas)),
      table_(std::move(table)),
      schemas_(std::move(schemas)) {}

void TableNameResolver::load() {
    const std::unique_ptr<DbQuery> query = dm_.createQuery();
    query->setSql({UserTableSchemasQuery});
    query->open();
    std::unordered_map<std::string, std::vector<std::string>> schemas;
    for (; !query->eof(); query->next()) {
        std::vector<std::string>& of = schemas[NameKey(query->field(1).asString())];
        std::string schema = query->field(0).asString();
        if (std::find(of.begin(), of.end(), schema) == of.end()) {
            of.push_back(std::move(schema));
        }
    }
    query->close();
    schemas_ = std::move(schemas);
    loaded_ = true;
}

ResolvedTable TableNameResolver::resolve(std::string_view name) {
    if (!loaded_) {
        load();
    }
    ResolvedTable table{std::string(name), {}};
    const auto found = schemas_.find(NameKey(name));
    if (found == schemas_.end()) {
        return table;
    }
    std::vector<std::string> schemas = found->second;
    if (schemas.size() > 1) {
        std::sort(schemas.begin(), schemas.end(), [](const std::string& a, const std::string& b) {
            return CompareIgnoringCase(a, b) < 0;
        });
        throw AmbiguousTableName(table.name, std::move(schemas));
    }
    if (schemas.front() != "dbo") {
        table.schema = schemas.front();
    }
    return table;
}

}  // namespace ds
