// Small foreign-key fixtures for the ordering tests, written as "A; B:A; C:B" (B references A,
// C references B), and a data module connected to them through the test double.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "DataModule.h"
#include "TestFixtures.h"

namespace ds {

// Each ";"-separated entry declares a table, in that order; after a ":" come the tables it
// references, one single-column foreign key each, in that order. Every table has the key
// column Id and one column per foreign key.
inline std::string KeysFixture(std::string_view keys) {
    nlohmann::json tables = nlohmann::json::array();
    std::stringstream entries{std::string(keys)};
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        std::stringstream parts(entry);
        std::string name;
        parts >> name;
        if (name.empty()) {
            continue;
        }
        std::string references;
        if (const auto colon = name.find(':'); colon != std::string::npos) {
            references = name.substr(colon + 1);
            name.resize(colon);
        }
        std::string rest;
        std::getline(parts, rest);
        references += " " + rest;

        nlohmann::json columns = nlohmann::json::array({{{"name", "Id"}, {"type", "int"}}});
        nlohmann::json foreignKeys = nlohmann::json::array();
        std::stringstream referenced(references);
        std::string target;
        for (int k = 1; referenced >> target; ++k) {
            const std::string column = "Ref" + std::to_string(k);
            columns.push_back({{"name", column}, {"type", "int"}});
            foreignKeys.push_back({{"name", "FK_" + name + "_" + std::to_string(k)},
                                   {"columns", {column}},
                                   {"references", target},
                                   {"referencedColumns", {"Id"}}});
        }
        tables.push_back({{"name", name}, {"columns", columns}, {"foreignKeys", foreignKeys}});
    }
    const nlohmann::json fixture = {
        {"server", "localhost"},
        {"logins", {{{"name", "sa"}, {"password", "pw"}}}},
        {"databases", {{{"name", "Db"}, {"tables", tables}}}},
    };
    return fixture.dump();
}

// The lattice: `levels` levels of two tables each (L0a, L0b, L1a, ...), every table below the
// top referencing both tables of the level above.
inline std::string LatticeKeys(int levels) {
    std::string keys;
    for (int level = 0; level < levels; ++level) {
        for (const char side : {'a', 'b'}) {
            keys += "L" + std::to_string(level) + side;
            if (level > 0) {
                const std::string above = "L" + std::to_string(level - 1);
                keys += ":" + above + "a " + above + "b";
            }
            keys += ";";
        }
    }
    return keys;
}

inline std::vector<std::string> LatticeTables(int levels) {
    std::vector<std::string> tables;
    for (int level = 0; level < levels; ++level) {
        tables.push_back("L" + std::to_string(level) + "a");
        tables.push_back("L" + std::to_string(level) + "b");
    }
    return tables;
}

// The data module on a test double loaded from `jsonText`, connected to `database`, with
// recording sinks. The connection
// is lost after a generous number of statements, so that a walk that never ends fails with
// messages instead of running for ever.
struct OrderingWorld {
    static constexpr std::size_t StatementBudget = 1000;

    explicit OrderingWorld(std::string_view jsonText, std::string_view database = "Db")
        : engine(LoadFixture(jsonText)), dm(*engine) {
        dm.connection.setConnectionString(LoginConnectionString("sa", "pw", database));
        engine->loseConnectionAfter(StatementBudget);
    }

    // How many statements sent so far equal `text`.
    std::size_t sent(std::string_view text) const {
        std::size_t n = 0;
        for (const std::string& statement : engine->statementLog()) {
            n += statement == text ? 1 : 0;
        }
        return n;
    }

    // The first parameter of every statement equal to `text`, in order.
    std::vector<std::string> tablesSent(std::string_view text) const {
        const std::vector<std::string> log = engine->statementLog();
        const std::vector<SqlParameters> parameters = engine->parameterLog();
        std::vector<std::string> tables;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i] == text && !parameters[i].empty() && parameters[i][0]) {
                tables.push_back(*parameters[i][0]);
            }
        }
        return tables;
    }

    std::unique_ptr<DoubleEngine> engine;
    DataModule dm;
    RecordingMessageSink messages;
    RecordingProgressSink progress;
};

inline const std::string Dash(GroupSeparator);

}  // namespace ds
