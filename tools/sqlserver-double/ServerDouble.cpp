#include "ServerDouble.h"

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "DatabaseError.h"
#include "FixtureLoader.h"
#include "RowCondition.h"
#include "ServerCatalog.h"
#include "SqlErrors.h"
#include "SqlNames.h"
#include "StatementTexts.h"
#include "TextHelpers.h"
#include "VariantProperties.h"

namespace ds {

namespace {

bool SameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameText(a, b);
}

const CatalogDatabase& RequireDatabase(const ServerCatalog& catalog, std::string_view name) {
    const CatalogDatabase* db = catalog.findDatabase(name);
    if (!db) {
        throw DatabaseError("Database '" + std::string(name) +
                                "' does not exist. Make sure that the name is entered correctly.",
                            "42000", 911);
    }
    return *db;
}

// The id that object_id gives for `name` in `current`, or nullopt for NULL.
std::optional<int> ObjectId(const ServerCatalog& catalog, const CatalogDatabase& current,
                            const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    const auto parts = SplitObjectName(*name);
    if (!parts || parts->size() == 4) {
        return std::nullopt;  // not a name, or one on a linked server
    }
    const CatalogDatabase* db = &current;
    std::string schema = "dbo";
    if (parts->size() >= 2 && !(*parts)[parts->size() - 2].empty()) {
        schema = (*parts)[parts->size() - 2];
    }
    if (parts->size() == 3) {
        db = catalog.findDatabase((*parts)[0]);
        if (!db) {
            return std::nullopt;
        }
    }
    const std::string& object = parts->back();
    for (const CatalogObject& o : db->objects) {
        if (SqlNamesEqual(o.schema, schema) && SqlNamesEqual(o.name, object)) {
            return o.id;
        }
    }
    return std::nullopt;
}

const CatalogTable* TableById(const CatalogDatabase& db, std::optional<int> id) {
    if (!id) {
        return nullptr;
    }
    for (const CatalogTable& t : db.tables) {
        if (t.id == *id) {
            return &t;
        }
    }
    return nullptr;
}

QueryResult NameColumnRows(const ServerCatalog& catalog, const CatalogDatabase& db,
                           const SqlParameters& parameters, bool identityOnly) {
    std::vector<std::vector<SqlValue>> rows;
    if (const CatalogTable* t = TableById(db, ObjectId(catalog, db, parameters[0]))) {
        for (const FixtureColumn& c : t->table->columns) {
            const bool wanted = identityOnly ? c.identity : !c.computed && c.type.xtype() != 189;
            if (wanted) {
                rows.push_back({TextValue(c.name)});
            }
        }
    }
    return MaterializedResult({{"name", "sysname"}}, std::move(rows));
}

// Whether the table list shows the table: a user table other than sysdiagrams, neither shipped
// with the server nor published.
bool Listed(const FixtureTable& f) {
    return !SqlNamesEqual(f.name, "sysdiagrams") && !f.isMsShipped && !f.isPublished &&
           !f.isSchemaPublished;
}

QueryResult UserTablesResult(const CatalogDatabase& db) {
    std::vector<const CatalogTable*> listed;
    for (const CatalogTable& t : db.tables) {
        if (Listed(*t.table)) {
            listed.push_back(&t);
        }
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const CatalogTable* a, const CatalogTable* b) {
                         return SqlNameCompare(a->table->name, b->table->name) < 0;
                     });
    SqlValue created;
    created.type = ValueType::Timestamp;
    created.timestamp = SqlTimestamp{SqlDate{2024, 1, 1}, SqlTime{}};
    std::vector<std::vector<SqlValue>> rows;
    for (const CatalogTable* t : listed) {
        const FixtureTable& f = *t->table;
        rows.push_back({TextValue(f.name), IntegerValue(t->id), SqlValue{},
                        IntegerValue(t->schemaId), IntegerValue(0), TextValue("U "),
                        TextValue("USER_TABLE"), created, created, IntegerValue(f.isMsShipped),
                        IntegerValue(f.isPublished), IntegerValue(f.isSchemaPublished)});
    }
    return MaterializedResult({{"name", "sysname"},
                               {"object_id", "int"},
                               {"principal_id", "int"},
                               {"schema_id", "int"},
                               {"parent_object_id", "int"},
                               {"type", "char(2)"},
                               {"type_desc", "nvarchar(60)"},
                               {"create_date", "datetime"},
                               {"modify_date", "datetime"},
                               {"is_ms_shipped", "bit"},
                               {"is_published", "bit"},
                               {"is_schema_published", "bit"}},
                              std::move(rows));
}

QueryResult DatabasesResult(const ServerCatalog& catalog) {
    std::vector<std::vector<SqlValue>> rows;
    for (const CatalogDatabase& db : catalog.databases) {
        rows.push_back({TextValue(db.name)});
    }
    return MaterializedResult({{"name", "sysname"}}, std::move(rows));
}

// One row per column pair of each foreign key on the table of id `id` (up) or referencing it
// (down): the other table's name, its schema first when `withSchema`, then the positions and
// names of the two columns. Keys whose other table `leftOut` refuses are left out.
template <typename LeftOut>
QueryResult KeyRows(const CatalogDatabase& db, std::optional<int> id, bool up, bool withSchema,
                    LeftOut leftOut) {
    std::vector<std::vector<SqlValue>> rows;
    if (id) {
        for (const CatalogKey& key : db.keys) {
            const CatalogTable& declaring = db.tables[key.table];
            const CatalogTable& referenced = db.tables[key.referenced];
            const CatalogTable& other = up ? referenced : declaring;
            if ((up ? declaring.id : referenced.id) != *id || leftOut(other)) {
                continue;
            }
            const FixtureTable& a = *other.table;
            for (const auto& [fkey, rkey] : key.pairs) {
                // c is a's column at rkey (up) or fkey (down); d is the walked table's column
                // at fkey (up) or rkey (down).
                const FixtureTable& walked = *(up ? declaring : referenced).table;
                const std::string& c =
                    a.columns[static_cast<std::size_t>(up ? rkey : fkey) - 1].name;
                const std::string& d =
                    walked.columns[static_cast<std::size_t>(up ? fkey : rkey) - 1].name;
                std::vector<SqlValue> row;
                if (withSchema) {
                    row.push_back(TextValue(a.schema));
                }
                for (const SqlValue& value : {TextValue(a.name), IntegerValue(rkey), TextValue(c),
                                              IntegerValue(fkey), TextValue(d)}) {
                    row.push_back(value);
                }
                rows.push_back(std::move(row));
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> columns;
    if (withSchema) {
        columns.push_back({up ? "BeReferenceSchemaName" : "ReferenceSchemaName", "sysname"});
    }
    for (const auto& column : {std::pair<std::string, std::string>{
                                   up ? "BeReferenceTableName" : "ReferenceTableName", "sysname"},
                               {"BeReferencePos", "smallint"},
                               {"BeReferenceColumn", "sysname"},
                               {"ReferencePos", "smallint"},
                               {"ReferenceColumn", "sysname"}}) {
        columns.push_back(column);
    }
    return MaterializedResult(std::move(columns), std::move(rows));
}

// " declare @id bigint / select @id=id from sysobjects where name=? / ... a.name<>?": one row
// per column pair of each foreign key on the table (up) or referencing it (down).
QueryResult Walk(const CatalogDatabase& db, const SqlParameters& parameters, bool up) {
    std::optional<int> id;
    if (parameters[0]) {
        for (const CatalogObject& o : db.objects) {
            if (SqlNamesEqual(o.name, *parameters[0])) {
                id = o.id;  // the last one in object-id order stays
            }
        }
    }
    const std::optional<std::string>& other = parameters[1];
    if (!other) {
        id.reset();
    }
    return KeyRows(db, id, up, false,
                   [&](const CatalogTable& t) { return SqlNamesEqual(t.table->name, *other); });
}

// " declare @id bigint / select @id=object_id(?) / ... a.id<>@id": the same rows for the
// object of that multi-part name, each with the other table's schema first.
QueryResult WalkById(const ServerCatalog& catalog, const CatalogDatabase& db,
                     const SqlParameters& parameters, bool up) {
    const std::optional<int> id = ObjectId(catalog, db, parameters[0]);
    return KeyRows(db, id, up, true, [&](const CatalogTable& t) { return t.id == *id; });
}

// " select distinct a. name ...": the referenced table's name, once, when a foreign key
// references a table of that name (`byId`: the table of the object id of that multi-part name).
QueryResult ReferencedCheck(const ServerCatalog& catalog, const CatalogDatabase& db,
                            const SqlParameters& parameters, std::string columnName, bool byId) {
    std::vector<std::vector<SqlValue>> rows;
    const std::optional<int> id = byId ? ObjectId(catalog, db, parameters[0]) : std::nullopt;
    if (parameters[0]) {
        for (const CatalogKey& key : db.keys) {
            const CatalogTable& referenced = db.tables[key.referenced];
            const std::string& name = referenced.table->name;
            if (byId ? id == referenced.id : SqlNamesEqual(name, *parameters[0])) {
                rows.push_back({TextValue(name)});
                break;  // distinct: every match has the same name under the collation
            }
        }
    }
    return MaterializedResult({{std::move(columnName), "sysname"}}, std::move(rows));
}

// "select * from [name]\r\n" or "select * from [schema].[name]\r\n": the rows of the table (a
// one-part name is looked up in dbo, every login's default schema here); with " where CONDITION"
// before the CR LF, those for which the condition holds; with sql_variant properties after
// "select *", those of each row after its columns.
QueryResult AllRows(const CatalogDatabase& db, std::string_view text) {
    const AllRowsQuery query = ParseAllRowsQuery(text);
    const std::vector<std::string>& parts = query.parts;
    const std::string& schema = parts.size() == 2 ? parts[0] : std::string("dbo");
    const std::string& name = parts.back();
    for (const CatalogTable& t : db.tables) {
        if (SqlNamesEqual(t.table->schema, schema) && SqlNamesEqual(t.table->name, name)) {
            QueryResult rows = TableResult(t.table);
            if (query.condition) {
                rows = FilteredResult(std::move(rows),
                                      CompileRowCondition(*t.table, text, *query.condition));
            }
            if (query.variantColumns.empty()) {
                return rows;
            }
            return WithVariantProperties(std::move(rows), *t.table, query.variantColumns);
        }
    }
    throw InvalidObjectName(parts.size() == 2 ? schema + "." + name : name);
}

// "select s.name SchemaName,t.name TableName from sys.tables t join sys.schemas s ...": schema
// and name of every user table the table list shows, in object-id order.
QueryResult UserTableSchemasResult(const CatalogDatabase& db) {
    std::vector<std::vector<SqlValue>> rows;
    for (const CatalogTable& t : db.tables) {
        const FixtureTable& f = *t.table;
        if (Listed(f)) {
            rows.push_back({TextValue(f.schema), TextValue(f.name)});
        }
    }
    return MaterializedResult({{"SchemaName", "sysname"}, {"TableName", "sysname"}},
                              std::move(rows));
}

// The rows that sys.partitions counts for a table: the fixture's partitionRows where it sets one
// (the server's count is approximate and may lag behind the table), else the rows it holds.
std::uint64_t PartitionRows(const FixtureTable& f) {
    return f.partitionRows.value_or(f.generator ? f.generatedRowCount : f.rows.size());
}

// "select o.object_id ObjectId,s.name SchemaName,sum(p.rows) TableRows ...": every user table
// (type U, listed or not), with the rows sys.partitions counts, in object-id order.
QueryResult TableDetailsResult(const CatalogDatabase& db) {
    std::vector<std::vector<SqlValue>> rows;
    for (const CatalogTable& t : db.tables) {
        const FixtureTable& f = *t.table;
        const std::uint64_t count = PartitionRows(f);
        rows.push_back({IntegerValue(t.id), TextValue(f.schema),
                        IntegerValue(static_cast<std::int64_t>(count))});
    }
    return MaterializedResult(
        {{"ObjectId", "int"}, {"SchemaName", "sysname"}, {"TableRows", "bigint"}}, std::move(rows));
}

// "select o.object_id ObjectId,s.name SchemaName,o.name TableName,...": one row per column of
// every table (views have no columns here), in object-id and column order.
QueryResult UserTableColumnsResult(const CatalogDatabase& db) {
    std::vector<std::vector<SqlValue>> rows;
    for (const CatalogTable& t : db.tables) {
        const FixtureTable& f = *t.table;
        const std::uint64_t estimate = PartitionRows(f);
        for (const FixtureColumn& c : f.columns) {
            const bool insertable = !c.computed && c.type.xtype() != 189;
            rows.push_back({IntegerValue(t.id), TextValue(f.schema), TextValue(f.name),
                            IntegerValue(Listed(f) ? 1 : 0),
                            IntegerValue(static_cast<std::int64_t>(estimate)), TextValue(c.name),
                            IntegerValue(c.identity ? 1 : 0), IntegerValue(insertable ? 1 : 0)});
        }
    }
    return MaterializedResult({{"ObjectId", "int"},
                               {"SchemaName", "sysname"},
                               {"TableName", "sysname"},
                               {"Listed", "int"},
                               {"RowEstimate", "bigint"},
                               {"ColumnName", "sysname"},
                               {"IsIdentity", "int"},
                               {"Insertable", "int"}},
                              std::move(rows));
}

// "select b.fkeyid ReferencingId,f.name ReferencingName,...": one row per column pair of every
// foreign key, in key order, with the id that "select max(o.id) from sysobjects o where
// o.name=..." gives for each table's name (the highest among all objects so named, as the walks
// look a name up), and object_schema_name() of both tables last.
QueryResult ForeignKeysResult(const CatalogDatabase& db) {
    // The objects by folded name, in object-id order, so that a lookup reads one bucket.
    std::unordered_map<std::string, std::vector<const CatalogObject*>> byKey;
    for (const CatalogObject& o : db.objects) {
        byKey[TableNameKey(o.name)].push_back(&o);
    }
    std::unordered_map<std::string, int> lookups;  // name as spelt -> highest id of that name
    const auto lookup = [&](const std::string& name) {
        const auto known = lookups.find(name);
        if (known != lookups.end()) {
            return known->second;
        }
        int id = 0;
        for (const CatalogObject* o : byKey[TableNameKey(name)]) {
            if (SqlNamesEqual(o->name, name)) {
                id = o->id;  // object-id order: the last one is the highest
            }
        }
        if (id == 0) {  // a name that folds apart from the ones it equals
            for (const CatalogObject& o : db.objects) {
                if (SqlNamesEqual(o.name, name)) {
                    id = o.id;
                }
            }
        }
        lookups.emplace(name, id);
        return id;
    };
    std::vector<std::vector<SqlValue>> rows;
    for (const CatalogKey& key : db.keys) {
        const CatalogTable& declaring = db.tables[key.table];
        const CatalogTable& referenced = db.tables[key.referenced];
        const std::string& f = declaring.table->name;
        const std::string& r = referenced.table->name;
        for (std::size_t pair = 0; pair < key.pairs.size(); ++pair) {
            rows.push_back({IntegerValue(declaring.id), TextValue(f), IntegerValue(lookup(f)),
                            IntegerValue(referenced.id), TextValue(r), IntegerValue(lookup(r)),
                            IntegerValue(SqlNamesEqual(f, r) ? 1 : 0),
                            TextValue(declaring.table->schema),
                            TextValue(referenced.table->schema)});
        }
    }
    return MaterializedResult({{"ReferencingId", "int"},
                               {"ReferencingName", "sysname"},
                               {"ReferencingLookupId", "int"},
                               {"ReferencedId", "int"},
                               {"ReferencedName", "sysname"},
                               {"ReferencedLookupId", "int"},
                               {"SameName", "int"},
                               {"ReferencingSchema", "sysname"},
                               {"ReferencedSchema", "sysname"}},
                              std::move(rows));
}

void RequireParameters(const SqlParameters& parameters, std::size_t markers) {
    if (parameters.size() != markers) {
        throw DatabaseError("COUNT field incorrect or syntax error", "07002", 0);
    }
}

}  // namespace

ServerDouble::ServerDouble(ServerFixture fixture)
    : catalog_(std::make_unique<ServerCatalog>(std::move(fixture))) {}

ServerDouble::~ServerDouble() = default;

std::shared_ptr<const ServerDouble> ServerDouble::fromJson(const nlohmann::json& json) {
    return std::make_shared<const ServerDouble>(ParseServerFixture(json));
}

std::shared_ptr<const ServerDouble> ServerDouble::fromJsonText(std::string_view jsonText) {
    return std::make_shared<const ServerDouble>(ParseServerFixtureText(jsonText));
}

std::shared_ptr<const ServerDouble> ServerDouble::fromFile(const std::filesystem::path& file) {
    return std::make_shared<const ServerDouble>(ReadServerFixture(file));
}

const std::string& ServerDouble::serverName() const {
    return catalog_->server;
}

std::vector<std::string> ServerDouble::databaseNames() const {
    std::vector<std::string> names;
    for (const CatalogDatabase& db : catalog_->databases) {
        names.push_back(db.name);
    }
    return names;
}

ServerLogin ServerDouble::login(const ConnectionString& settings) const {
    const auto provider = settings.value("Provider");
    if (!provider || !(SameAscii(*provider, "SQLOLEDB") || SameAscii(*provider, "SQLOLEDB.1"))) {
        throw ProviderNotFound();
    }
    const auto source = settings.value("Data Source");
    if (!source || source->empty() || !SameText(*source, catalog_->server)) {
        throw ServerNotFound();
    }
    ServerLogin result;
    std::string defaultDatabase = "master";
    const auto integrated = settings.value("Integrated Security");
    if (integrated && SameAscii(*integrated, "SSPI")) {
        if (!catalog_->integratedSecurity) {
            throw UntrustedDomain();
        }
    } else {
        const std::string user = settings.value("User ID").value_or("");
        const std::string password = settings.value("Password").value_or("");
        const auto found =
            std::find_if(catalog_->logins.begin(), catalog_->logins.end(),
                         [&](const FixtureLogin& l) { return SqlNamesEqual(l.name, user); });
        if (found == catalog_->logins.end() || found->password != password) {
            throw LoginFailed(user);
        }
        result.login = found->name;
        defaultDatabase = found->defaultDatabase;
    }
    const auto requested = settings.value("Initial Catalog");
    if (requested && !requested->empty()) {
        const CatalogDatabase* db = catalog_->findDatabase(*requested);
        if (!db) {
            throw CannotOpenDatabase(*requested);
        }
        result.database = db->name;
    } else {
        const CatalogDatabase* db = catalog_->findDatabase(defaultDatabase);
        if (!db) {
            throw CannotOpenDefaultDatabase();
        }
        result.database = db->name;
    }
    return result;
}

QueryResult ServerDouble::execute(std::string_view database, std::string_view text,
                                  const SqlParameters& parameters) const {
    SessionState session;
    return execute(session, database, text, parameters);
}

QueryResult ServerDouble::execute(SessionState& session, std::string_view database,
                                  std::string_view text, const SqlParameters& parameters) const {
    const CatalogDatabase& db = RequireDatabase(*catalog_, database);
    using namespace statements;
    if (text == SnapshotIsolation || text == BeginTransaction || text == CommitTransaction) {
        RequireParameters(parameters, 0);
        if (text == SnapshotIsolation) {
            session.snapshotIsolation = true;
        } else if (text == BeginTransaction) {
            ++session.transactions;
        } else if (session.transactions == 0) {
            throw NoTransactionToCommit();
        } else {
            --session.transactions;
        }
        return MaterializedResult({}, {});
    }
    if (session.snapshotIsolation && session.transactions > 0 && !db.allowSnapshotIsolation) {
        throw SnapshotNotAllowed(db.name);
    }
    if (text == IdentityColumns || text == InsertableColumns) {
        RequireParameters(parameters, 1);
        return NameColumnRows(*catalog_, db, parameters, text == IdentityColumns);
    }
    if (text == UserTables) {
        RequireParameters(parameters, 0);
        return UserTablesResult(db);
    }
    if (text == UserTableSchemas) {
        RequireParameters(parameters, 0);
        return UserTableSchemasResult(db);
    }
    if (text == TableDetails) {
        RequireParameters(parameters, 0);
        return TableDetailsResult(db);
    }
    if (text == UserTableColumns) {
        RequireParameters(parameters, 0);
        return UserTableColumnsResult(db);
    }
    if (text == ForeignKeys) {
        RequireParameters(parameters, 0);
        return ForeignKeysResult(db);
    }
    if (text == Databases) {
        RequireParameters(parameters, 0);
        return DatabasesResult(*catalog_);
    }
    if (text == ReferencedTablesWalk || text == ReferencingTablesWalk) {
        RequireParameters(parameters, 2);
        return Walk(db, parameters, text == ReferencedTablesWalk);
    }
    if (text == ReferencedTablesWalkById || text == ReferencingTablesWalkById) {
        RequireParameters(parameters, 1);
        return WalkById(*catalog_, db, parameters, text == ReferencedTablesWalkById);
    }
    const bool checkById = text == InsertReferencedCheckById || text == DeleteReferencedCheckById;
    if (checkById || text == InsertReferencedCheck || text == DeleteReferencedCheck) {
        RequireParameters(parameters, 1);
        const bool insert = text == InsertReferencedCheck || text == InsertReferencedCheckById;
        return ReferencedCheck(*catalog_, db, parameters,
                               insert ? "BeReferenceTableName" : "beReferenceTableName", checkById);
    }
    if (text.starts_with(AllRowsSelect)) {
        RequireParameters(parameters, 0);
        return AllRows(db, text);
    }
    throw SyntaxError(text);
}

}  // namespace ds
