#include "TableNameResolver.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "CaseFolding.h"
#include "DataModule.h"
#include "TableNames.h"
#include "TextHelpers.h"

namespace ds {

namespace {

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

std::uint64_t RowEstimate(std::string_view text) {
    std::uint64_t rows = 0;
    std::from_chars(text.data(), text.data() + text.size(), rows);
    return rows;
}

void AddSchema(std::unordered_map<std::string, std::vector<std::string>>& schemas,
               const std::string& table, std::string schema) {
    std::vector<std::string>& of = schemas[TableNameKey(table)];
    if (std::find(of.begin(), of.end(), schema) == of.end()) {
        of.push_back(std::move(schema));
    }
}

// The schema part of the name's qualified form (empty for dbo), from the schemas of the user
// tables of that name. Throws AmbiguousTableName when there are several.
std::string SchemaOf(const std::string& table, std::vector<std::string> schemas) {
    if (schemas.size() > 1) {
        std::sort(schemas.begin(), schemas.end(), [](const std::string& a, const std::string& b) {
            return CompareIgnoringCase(a, b) < 0;
        });
        throw AmbiguousTableName(table, std::move(schemas));
    }
    return schemas.front() != "dbo" ? schemas.front() : std::string();
}

}  // namespace

const std::string_view UserTableSchemasQuery =
    "select s.name SchemaName,t.name TableName from sys.tables t join sys.schemas s on "
    "s.schema_id=t.schema_id where t.name<>'sysdiagrams' and t.is_ms_shipped=0 and "
    "t.is_published=0 and t.is_schema_published=0";

// The column flags are those of syscolumns that the per-table queries of the insert statement
// generator test (colstat bit 1 for identity, iscomputed, xtype 189 for rowversion), so that both
// see the same columns; sys.objects and sys.schemas give the schema and the table list's filter,
// sys.partitions the row estimate (heap or clustered index).
const std::string_view UserTableColumnsQuery =
    "select o.object_id ObjectId,s.name SchemaName,o.name TableName,case when o.type='U' and "
    "o.name<>'sysdiagrams' and o.is_ms_shipped=0 and o.is_published=0 and "
    "o.is_schema_published=0 then 1 else 0 end Listed,isnull(p.RowEstimate,0) RowEstimate,"
    "c.name ColumnName,c.colstat&1 IsIdentity,case when c.iscomputed=0 and c.xtype<>189 then 1 "
    "else 0 end Insertable from sys.objects o join sys.schemas s on s.schema_id=o.schema_id join "
    "syscolumns c on c.id=o.object_id left join (select object_id,sum(rows) RowEstimate from "
    "sys.partitions where index_id<2 group by object_id) p on p.object_id=o.object_id where "
    "o.type in ('U','V') order by o.object_id,c.colid";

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
    tables_.clear();
    if (reading_ == Reading::NamesAndColumns) {
        loadNamesAndColumns();
    } else {
        loadNames();
    }
    shared_ = std::any_of(schemas_.begin(), schemas_.end(),
                          [](const auto& entry) { return entry.second.size() > 1; });
    loaded_ = true;
}

void TableNameResolver::loadNames() {
    const std::unique_ptr<DbQuery> query = dm_.createQuery();
    query->setSql({UserTableSchemasQuery});
    query->open();
    std::unordered_map<std::string, std::vector<std::string>> schemas;
    std::vector<SchemaTable> tables;
    for (; !query->eof(); query->next()) {
        SchemaTable table{query->field(0).asString(), query->field(1).asString()};
        AddSchema(schemas, table.name, table.schema);
        tables.push_back(std::move(table));
    }
    query->close();
    schemas_ = std::move(schemas);
    tables_ = std::move(tables);
}

void TableNameResolver::loadNamesAndColumns() {
    const std::unique_ptr<DbQuery> query = dm_.createQuery();
    query->setSql({UserTableColumnsQuery});
    query->setForwardOnly(true);  // a row per column of the database: not held whole
    query->open();
    std::unordered_map<std::string, std::vector<std::string>> schemas;
    std::vector<CatalogueObject> objects;
    std::unordered_map<std::string, std::vector<std::size_t>> byName;
    std::vector<SchemaTable> tables;
    std::string objectId;
    std::shared_ptr<TableColumns> columns;
    for (; !query->eof(); query->next()) {
        // The rows of one object follow each other, in column order.
        std::string id = query->field(0).asString();
        if (!columns || id != objectId) {
            objectId = std::move(id);
            std::string schema = query->field(1).asString();
            std::string name = query->field(2).asString();
            if (query->field(3).asString() == "1") {
                AddSchema(schemas, name, schema);
                tables.push_back({schema, name});
            }
            columns = std::make_shared<TableColumns>();
            columns->rowEstimate = RowEstimate(query->field(4).asString());
            byName[TableNameKey(name)].push_back(objects.size());
            objects.push_back({std::move(schema), std::move(name), columns});
        }
        if (query->field(6).asString() == "1") {
            columns->identity = true;
        }
        if (query->field(7).asString() == "1") {
            columns->insertable.push_back(query->field(5).asString());
        }
    }
    query->close();
    schemas_ = std::move(schemas);
    tables_ = std::move(tables);
    objects_ = std::move(objects);
    objectsByName_ = std::move(byName);
}

// The object that object_id() finds for [schema].[name]: names compared as the server compares
// them, a spelling equal byte for byte preferred (it alone matches under a case-sensitive
// collation).
std::shared_ptr<const TableColumns> TableNameResolver::columnsOf(std::string_view schema,
                                                                 std::string_view name) const {
    const auto matches = [&](const CatalogueObject& o) {
        return SameTableName(o.schema, schema) && SameTableName(o.name, name);
    };
    const CatalogueObject* found = nullptr;
    if (const auto bucket = objectsByName_.find(TableNameKey(name));
        bucket != objectsByName_.end()) {
        for (const std::size_t i : bucket->second) {
            const CatalogueObject& o = objects_[i];
            if (o.schema == schema && o.name == name) {
                found = &o;
                break;
            }
            if (!found && matches(o)) {
                found = &o;
            }
        }
    }
    if (!found) {
        // A name that folds apart from one it equals would be missed by its bucket; a name of
        // no table is rare (its rows query fails the script).
        const auto at = std::find_if(objects_.begin(), objects_.end(), matches);
        found = at == objects_.end() ? nullptr : &*at;
    }
    if (found) {
        return found->columns;
    }
    static const std::shared_ptr<const TableColumns> none = std::make_shared<TableColumns>();
    return none;
}

const std::vector<std::string>* TableNameResolver::schemasOf(std::string_view name) const {
    const auto found = schemas_.find(TableNameKey(name));
    return found == schemas_.end() ? nullptr : &found->second;
}

const std::string* TableNameResolver::schemaHolding(std::string_view schema,
                                                    std::string_view name) const {
    const std::vector<std::string>* held = schemasOf(name);
    if (held == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(held->begin(), held->end(),
                                    [&](const std::string& s) { return SameTableName(s, schema); });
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
    } else if (bare != nullptr) {
        table.schema = SchemaOf(table.name, *bare);
    }
    if (reading_ == Reading::NamesAndColumns) {
        table.columns = columnsOf(table.schema.empty() ? "dbo" : table.schema, table.name);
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
