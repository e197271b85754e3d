#include "FixtureLoader.h"

#include <charconv>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include <nlohmann/json.hpp>

namespace ds {

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw FixtureError(where + ": " + what);
}

void OnlyKeys(const json& object, const std::string& where,
              std::initializer_list<const char*> allowed) {
    if (!object.is_object()) {
        Fail(where, "expected an object");
    }
    for (const auto& [key, value] : object.items()) {
        bool known = key == "comment";
        for (const char* a : allowed) {
            known = known || key == a;
        }
        if (!known) {
            Fail(where, "unknown key \"" + key + "\"");
        }
    }
}

std::string Text(const json& object, const char* key, const std::string& where,
                 std::optional<std::string> fallback = std::nullopt) {
    const auto it = object.find(key);
    if (it == object.end()) {
        if (!fallback) {
            Fail(where, std::string("missing \"") + key + "\"");
        }
        return *fallback;
    }
    if (!it->is_string()) {
        Fail(where + "." + key, "expected a string");
    }
    return it->get<std::string>();
}

bool Flag(const json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return false;
    }
    if (!it->is_boolean()) {
        Fail(where + "." + key, "expected true or false");
    }
    return it->get<bool>();
}

const json& Array(const json& object, const char* key, const std::string& where) {
    static const json empty = json::array();
    const auto it = object.find(key);
    if (it == object.end()) {
        return empty;
    }
    if (!it->is_array()) {
        Fail(where + "." + key, "expected an array");
    }
    return *it;
}

std::vector<std::string> Names(const json& object, const char* key, const std::string& where) {
    std::vector<std::string> out;
    const json& array = Array(object, key, where);
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i].is_string()) {
            Fail(where + "." + key + "[" + std::to_string(i) + "]", "expected a string");
        }
        out.push_back(array[i].get<std::string>());
    }
    return out;
}

std::string NumberText(double value, bool fixed) {
    char buffer[400];
    const auto result =
        fixed ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

SqlValue Value(const ColumnType& type, const json& value);

// {"baseType": "decimal(18,4)", "value": "12.5"}: a sql_variant value of that base type.
SqlValue TypedVariant(const json& object) {
    for (const auto& [key, item] : object.items()) {
        if (key != "baseType" && key != "value" && key != "comment") {
            throw FixtureError("unknown key \"" + key + "\" in a variant value");
        }
    }
    const auto baseType = object.find("baseType");
    const auto value = object.find("value");
    if (baseType == object.end() || !baseType->is_string() || value == object.end()) {
        throw FixtureError("a variant value needs \"baseType\" (a type name) and \"value\"");
    }
    const ColumnType base = ParseColumnType(baseType->get<std::string>());
    if (!base.variantType()) {
        throw FixtureError("a sql_variant cannot hold a value of type " + base.declaration());
    }
    if (value->is_object()) {
        throw FixtureError("a variant value holds a value of its base type");
    }
    SqlValue v = Value(base, *value);
    return v.isNull() ? v : VariantValue(base, std::move(v));
}

SqlValue Value(const ColumnType& type, const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return SqlValue{};
        case json::value_t::boolean:
            if (type.base != BaseType::Bit) {
                throw FixtureError("true/false only for bit columns");
            }
            return ParseValue(type, value.get<bool>() ? "1" : "0");
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            if (!IsNumeric(type)) {
                throw FixtureError("a number for a " + type.declaration() + " column");
            }
            return ParseValue(type, value.dump());
        case json::value_t::number_float:
            if (!IsNumeric(type) || type.valueType() == ValueType::Integer) {
                throw FixtureError("a fractional number for a " + type.declaration() + " column");
            }
            return ParseValue(
                type, NumberText(value.get<double>(), type.valueType() == ValueType::Decimal));
        case json::value_t::string:
            return ParseValue(type, value.get<std::string>());
        case json::value_t::object:
            if (type.base == BaseType::SqlVariant) {
                return TypedVariant(value);
            }
            throw FixtureError("an object only for sql_variant columns");
        default:
            throw FixtureError("a value must be null, a number, true/false or a string");
    }
}

FixtureTable Table(const json& t, const std::string& where) {
    OnlyKeys(t, where,
             {"name", "schema", "isMsShipped", "isPublished", "isSchemaPublished", "columns",
              "rows", "foreignKeys", "partitionRows"});
    FixtureTable table;
    table.name = Text(t, "name", where);
    table.schema = Text(t, "schema", where, "dbo");
    table.isMsShipped = Flag(t, "isMsShipped", where);
    table.isPublished = Flag(t, "isPublished", where);
    table.isSchemaPublished = Flag(t, "isSchemaPublished", where);
    if (t.contains("partitionRows")) {
        const json& rows = t["partitionRows"];
        if (!rows.is_number_unsigned()) {
            Fail(where + ".partitionRows", "expected a number of rows");
        }
        table.partitionRows = rows.get<std::uint64_t>();
    }

    const json& columns = Array(t, "columns", where);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string at = where + ".columns[" + std::to_string(i) + "]";
        OnlyKeys(columns[i], at, {"name", "type", "identity", "computed"});
        FixtureColumn column;
        column.name = Text(columns[i], "name", at);
        try {
            column.type = ParseColumnType(Text(columns[i], "type", at));
        } catch (const FixtureError& e) {
            Fail(at, e.what());
        }
        column.identity = Flag(columns[i], "identity", at);
        column.computed = Flag(columns[i], "computed", at);
        table.columns.push_back(std::move(column));
    }

    const json& rows = Array(t, "rows", where);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string at = where + ".rows[" + std::to_string(r) + "]";
        if (!rows[r].is_array()) {
            Fail(at, "expected an array of values");
        }
        if (rows[r].size() != table.columns.size()) {
            Fail(at, "has " + std::to_string(rows[r].size()) + " values for " +
                         std::to_string(table.columns.size()) + " columns");
        }
        std::vector<SqlValue> row;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            try {
                row.push_back(Value(table.columns[c].type, rows[r][c]));
            } catch (const FixtureError& e) {
                Fail(at + "[" + std::to_string(c) + "] (" + table.columns[c].name + ")", e.what());
            }
        }
        table.rows.push_back(std::move(row));
    }

    const json& keys = Array(t, "foreignKeys", where);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string at = where + ".foreignKeys[" + std::to_string(k) + "]";
        OnlyKeys(keys[k], at,
                 {"name", "columns", "references", "referencesSchema", "referencedColumns"});
        FixtureForeignKey key;
        key.name = Text(keys[k], "name", at);
        key.columns = Names(keys[k], "columns", at);
        key.references = Text(keys[k], "references", at);
        key.referencesSchema = Text(keys[k], "referencesSchema", at, "dbo");
        key.referencedColumns = Names(keys[k], "referencedColumns", at);
        table.foreignKeys.push_back(std::move(key));
    }
    return table;
}

}  // namespace

ServerFixture ParseServerFixture(const json& root) {
    OnlyKeys(root, "fixture", {"server", "integratedSecurity", "logins", "databases"});
    ServerFixture fixture;
    fixture.server = Text(root, "server", "fixture", "localhost");
    fixture.integratedSecurity = Flag(root, "integratedSecurity", "fixture");

    const json& logins = Array(root, "logins", "fixture");
    for (std::size_t i = 0; i < logins.size(); ++i) {
        const std::string at = "logins[" + std::to_string(i) + "]";
        OnlyKeys(logins[i], at, {"name", "password", "defaultDatabase"});
        fixture.logins.push_back(FixtureLogin{Text(logins[i], "name", at),
                                              Text(logins[i], "password", at, ""),
                                              Text(logins[i], "defaultDatabase", at, "master")});
    }

    const json& databases = Array(root, "databases", "fixture");
    for (std::size_t d = 0; d < databases.size(); ++d) {
        const std::string at = "databases[" + std::to_string(d) + "]";
        OnlyKeys(databases[d], at, {"name", "tables", "objects", "allowSnapshotIsolation"});
        FixtureDatabase database;
        database.name = Text(databases[d], "name", at);
        database.allowSnapshotIsolation = Flag(databases[d], "allowSnapshotIsolation", at);
        const json& tables = Array(databases[d], "tables", at);
        for (std::size_t t = 0; t < tables.size(); ++t) {
            database.tables.push_back(Table(tables[t], at + ".tables[" + std::to_string(t) + "]"));
        }
        const json& objects = Array(databases[d], "objects", at);
        for (std::size_t o = 0; o < objects.size(); ++o) {
            const std::string where = at + ".objects[" + std::to_string(o) + "]";
            OnlyKeys(objects[o], where, {"name", "type", "schema"});
            database.objects.push_back(FixtureObject{Text(objects[o], "name", where),
                                                     Text(objects[o], "type", where, "V"),
                                                     Text(objects[o], "schema", where, "dbo")});
        }
        fixture.databases.push_back(std::move(database));
    }
    return fixture;
}

ServerFixture ParseServerFixtureText(std::string_view jsonText) {
    json root;
    try {
        root = json::parse(jsonText.begin(), jsonText.end());
    } catch (const json::parse_error& e) {
        throw FixtureError(std::string("fixture is not valid JSON: ") + e.what());
    }
    return ParseServerFixture(root);
}

ServerFixture ReadServerFixture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw FixtureError("cannot read fixture file " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseServerFixtureText(text.str());
}

}  // namespace ds
