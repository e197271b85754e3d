// The Chinese catalogue's translations keep what the program fills in: every {n} of a text is
// in its translation, and no other; and the window's fixed messages translate into exactly the
// window's texts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ConfigFiles.h"
#include "ScriptExport.h"
#include "UserTables.h"

namespace ds::cli {
namespace {

// The texts of a .po file and their translations (the header left out).
std::map<std::string, std::string> ReadCatalogue(const std::string& file) {
    std::ifstream in(file);
    std::map<std::string, std::string> entries;
    std::string id, text, line;
    std::string* into = nullptr;
    const auto unquoted = [](const std::string& quoted) {
        std::string out;
        for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 2 < quoted.size()) {
                const char c = quoted[++i];
                out += c == 'n' ? '\n' : c;
            } else {
                out += quoted[i];
            }
        }
        return out;
    };
    const auto finish = [&] {
        if (!id.empty()) {
            entries[id] = text;
        }
        id.clear();
        text.clear();
    };
    while (std::getline(in, line)) {
        if (line.starts_with("msgid ")) {
            finish();
            into = &id;
            *into = unquoted(line.substr(6));
        } else if (line.starts_with("msgstr ")) {
            into = &text;
            *into = unquoted(line.substr(7));
        } else if (line.starts_with("\"") && into != nullptr) {
            *into += unquoted(line);
        }
    }
    finish();
    return entries;
}

std::multiset<std::string> Placeholders(const std::string& text) {
    std::multiset<std::string> found;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '{' && text[i + 1] >= '0' && text[i + 1] <= '9' && text[i + 2] == '}') {
            found.insert(text.substr(i, 3));
        }
    }
    return found;
}

TEST(MessageCatalogue, TranslationsKeepTheirPlaceholdersAndTheWindowsTexts) {
    const std::map<std::string, std::string> catalogue = ReadCatalogue(DS_CLI_PO);
    ASSERT_GT(catalogue.size(), 100u);
    for (const auto& [english, chinese] : catalogue) {
        EXPECT_FALSE(chinese.empty()) << english;
        // A text may name a value twice; the translation names each at least once.
        const std::multiset<std::string> own = Placeholders(english);
        const std::multiset<std::string> translated = Placeholders(chinese);
        EXPECT_EQ(std::set<std::string>(own.begin(), own.end()),
                  std::set<std::string>(translated.begin(), translated.end()))
            << english;
        EXPECT_EQ(english.ends_with('\n'), chinese.ends_with('\n')) << english;
    }
    const std::pair<const char*, std::string_view> window[] = {
        {"connecting to the database failed", DatabaseConnectionFailedMessage},
        {"writing the insert script failed", InsertScriptFailedMessage},
        {"writing the delete script failed", DeleteScriptFailedMessage},
        {"loading the connection settings failed", ConnectionLoadFailedMessage},
        {"reading the tables that a table references failed", "获取表引用顺序失败"},
    };
    for (const auto& [english, text] : window) {
        ASSERT_TRUE(catalogue.contains(english)) << english;
        EXPECT_EQ(catalogue.at(english), text) << english;
    }
}

}  // namespace
}  // namespace ds::cli
