#include "CliText.h"

#include "ConfigFiles.h"
#include "ScriptExport.h"
#include "UserTables.h"

namespace ds::cli {

namespace {

// The window's fixed messages that the shared commands report, with their English forms, whose
// Chinese translations they are.
struct WindowText {
    std::string_view window;
    const char* english;
};

const WindowText WindowTexts[] = {
    {DatabaseConnectionFailedMessage, Noop("connecting to the database failed")},
    {InsertScriptFailedMessage, Noop("writing the insert script failed")},
    {DeleteScriptFailedMessage, Noop("writing the delete script failed")},
    {ConnectionLoadFailedMessage, Noop("loading the connection settings failed")},
    {"获取表引用顺序失败", Noop("reading the tables that a table references failed")},
};

}  // namespace

std::string Tr(const char* english, std::initializer_list<std::string_view> values) {
    const std::string text = Tr(english);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '0' &&
            text[i + 1] <= '9' && static_cast<std::size_t>(text[i + 1] - '0') < values.size()) {
            out.append(*(values.begin() + (text[i + 1] - '0')));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string WindowMessage(std::string_view windowText) {
    for (const WindowText& text : WindowTexts) {
        if (text.window == windowText) {
            return Tr(text.english);
        }
    }
    return std::string(windowText);
}

}  // namespace ds::cli
