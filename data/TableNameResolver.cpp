#include "TableNameResolver.h"

#include <algorithm>
#include <memory>

#include "CaseFolding.h"
#include "DataModule.h"
#include "TableNames.h"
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

std::string SchemaQualifiedName(const ResolvedTable& table) {
    return QuoteName(table.schema.empty() ? std::string("dbo") : table.schema) + "." +
           QuoteName(table.name);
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
    std::vector<SchemaTable> tables;
    for (; !query->eof(); query->next()) {
        SchemaTable table{query->field(0).asString(), query->field(1).asString()};
        std::vector<std::string>& of = schemas[NameKey(table.name)];
        if (std::find(of.begin(), of.end(), table.schema) == of.end()) {
            of.push_back(table.schema);
        }
        tables.push_back(std::move(table));
    }
    query->close();
    shared_ = std::any_of(schemas.begin(), schemas.end(),
                          [](const auto& entry) { return entry.second.size() > 1; });
    schemas_ = std::move(schemas);
    tables_ = std::move(tables);
    loaded_ = true;
}

const std::vector<std::string>* TableNameResolver::schemasOf(std::string_view name) const {
    const auto found = schemas_.find(NameKey(name));
    return found == schemas_.end() ? nullptr : &found->second;
}

const std::string* TableNameResolver::schemaHolding(std::string_view schema,
                                                    std::string_view name) const {
    const std::vector<std::string>* held = schemasOf(name);
    if (held == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(held->begin(), held->end(), [&](const std::string& s) {
        return NameKey(s) == NameKey(schema);
    });
    return found == held->end() ? nullptr : &*found;
}

ResolvedTable TableNameResolver::resolve(std::string_view name) {
    if (!loaded_) {
        load();
    }
    ResolvedTable table{std::string(name), {}, {}};
    const std::vector<std::string>* bare = schemasOf(name);
    const auto qualified = ReadQualifiedEntry(name);
    if (const std::string* schema =
            qualified ? schemaHolding(qualified->first, qualified->second) : nullptr) {
        if (bare != nullptr) {
            std::vector<std::string> both = *bare;
            both.push_back(*schema);
            throw AmbiguousTableName(table.name, std::move(both));
        }
        table.entry = table.name;
        table.name = qualified->second;
        if (schemasOf(table.name)->size() > 1 || *schema != "dbo") {
            table.schema = *schema;
        }
        return table;
    }
    if (bare == nullptr) {
        return table;
    }
    std::vector<std::string> schemas = *bare;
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

const std::vector<SchemaTable>& TableNameResolver::tables() {
    if (!loaded_) {
        load();
    }
    return tables_;
}

bool TableNameResolver::namesShared() {
    if (!loaded_) {
        load();
    }
    return shared_;
}

std::string TableNameResolver::entryFor(const SchemaTable& table) {
    if (!loaded_) {
        load();
    }
    const std::vector<std::string>* schemas = schemasOf(table.name);
    bool alone = schemas == nullptr || schemas->size() == 1;
    if (alone) {
        // A bare name that reads as the entry of another table is not alone either.
        const auto qualified = ReadQualifiedEntry(table.name);
        alone = !qualified || schemaHolding(qualified->first, qualified->second) == nullptr;
    }
    if (alone) {
        return table.name;
    }
    std::string schema = table.schema;
    if (schema.empty()) {
        schema = schemas != nullptr ? schemas->front() : std::string("dbo");
    }
    return QualifiedEntry(schema, table.name);
}

}  // namespace ds
