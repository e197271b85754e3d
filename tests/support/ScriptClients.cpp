#include "ScriptClients.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace ds::loading {

namespace {

// go-sqlcmd's commands (pkg/sqlcmd/commands.go), letter case ignored; GO is the batch end.
struct CommandPattern {
    const char* name;
    std::regex pattern;
};

const std::vector<CommandPattern>& Commands() {
    static const std::vector<CommandPattern> commands = [] {
        const auto icase = std::regex::ECMAScript | std::regex::icase;
        std::vector<CommandPattern> c;
        c.push_back({"GO", std::regex(R"(^[\t ]*?GO(?:[ ]+(.*$)|$))", icase)});
        c.push_back({"EXIT", std::regex(R"(^[\t ]*?:?EXIT([\( \t]+.*\)*$|$))", icase)});
        c.push_back({"QUIT", std::regex(R"(^[\t ]*?:?QUIT(?:[ \t]+(.*$)|$))", icase)});
        for (const char* name : {"OUT", "ERROR", "R", "SETVAR", "LIST", "CONNECT"}) {
            c.push_back(
                {name,
                 std::regex(std::string(R"(^[ \t]*:)") + name + R"((?:[ \t]+(.*$)|$))", icase)});
        }
        c.push_back({"LISTVAR", std::regex(R"(^[\t ]*?:LISTVAR(?:[ \t]+(.*$)|$))", icase)});
        c.push_back({"RESET", std::regex(R"(^[ \t]*?:?RESET(?:[ \t]+(.*$)|$))", icase)});
        c.push_back({"EXEC", std::regex(R"(^[ \t]*?:?!!(.*$))", icase)});
        c.push_back({"EDIT", std::regex(R"(^[\t ]*?:?ED(?:[ \t]+(.*$)|$))", icase)});
        c.push_back({"ONERROR", std::regex(R"(^[\t ]*?:?ON ERROR(?:[ \t]+(.*$)|$))", icase)});
        c.push_back({"XML", std::regex(R"(^[\t ]*?:XML(?:[ \t]+(.*$)|$))", icase)});
        return c;
    }();
    return commands;
}

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

// The command that `line` (up to its first control character) is, or null.
const char* CommandOf(std::string_view line) {
    // Every pattern begins with blanks, then ":", "!!" or a command's first letter.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos ||
        std::string_view(":!GgEeQqRrOo").find(line[first]) == std::string_view::npos) {
        return nullptr;
    }
    std::size_t end = 0;
    while (end < line.size() && !IsControl(line[end])) {
        ++end;
    }
    // Commands are short and their patterns end in ".*$": a long line is judged by its start.
    const std::string prefix(line.substr(0, std::min<std::size_t>(end, 200)));
    for (const CommandPattern& command : Commands()) {
        if (std::regex_search(prefix, command.pattern)) {
            return command.name;
        }
    }
    return nullptr;
}

// Joins the lines of a batch and sends it, when it holds any.
struct BatchBuilder {
    std::string_view lineEnd;
    std::string text;
    bool any = false;
    ClientReading reading;

    void add(std::string_view line) {
        if (any) {
            text += lineEnd;
        }
        text += line;
        any = true;
    }
    void send() {
        if (any) {
            reading.batches.push_back(text);
        }
        text.clear();
        any = false;
    }
    // A line of the file that is `command` (null for none).
    void take(std::string_view line, const char* command) {
        if (command == nullptr) {
            add(line);
        } else if (std::string_view(command) == "GO") {
            send();
        } else {
            reading.commands.emplace_back(line);
        }
    }
};

}  // namespace

std::string WithLineEnds(std::string_view file, std::string_view lineEnd) {
    std::string out;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r') {
            out += lineEnd;
            if (i + 1 < file.size() && file[i + 1] == '\n') {
                ++i;
            }
        } else if (file[i] == '\n') {
            out += lineEnd;
        } else {
            out.push_back(file[i]);
        }
    }
    return out;
}

ClientReading LineByLineClient(std::string_view file) {
    BatchBuilder batch{"\r\n", {}, false, {}};
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = start;
        while (end < file.size() && file[end] != '\r' && file[end] != '\n') {
            ++end;
        }
        const std::string_view line = file.substr(start, end - start);
        start = end + (end + 1 < file.size() && file[end] == '\r' && file[end + 1] == '\n' ? 2 : 1);
        batch.take(line, CommandOf(line));
    }
    batch.send();
    return batch.reading;
}

ClientReading GoSqlcmd(std::string_view file, std::string_view lineEnd) {
    BatchBuilder batch{lineEnd, {}, false, {}};
    char quote = 0;
    bool comment = false;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = file.size();
        }
        std::string_view line = file.substr(start, end - start);
        start = last ? file.size() : end + 1;
        if (!last && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Batch.Next: the runes of one line.
        bool scannedCommand = false;
        const char* command = nullptr;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const char next = i + 1 < line.size() ? line[i + 1] : '\0';
            if (quote != 0) {
                // readString: a doubled quote (or "]]") stays inside.
                for (; i < line.size(); ++i) {
                    const char d = line[i];
                    const char after = i + 1 < line.size() ? line[i + 1] : '\0';
                    if ((quote == '\'' && d == '\'' && after == '\'') ||
                        (quote == '[' && d == ']' && after == ']')) {
                        ++i;
                        continue;
                    }
                    if ((quote == '\'' && d == '\'') || (quote == '"' && d == '"') ||
                        (quote == '[' && d == ']')) {
                        quote = 0;
                        break;
                    }
                }
                scannedCommand = true;
            } else if (comment) {
                const std::size_t close = line.find("*/", i);
                comment = close == std::string_view::npos;
                i = comment ? line.size() : close + 1;
                scannedCommand = true;
            } else if (c == '\'' || c == '"' || c == '[') {
                quote = c;
            } else if (c == '-' && next == '-') {
                i = line.size();
            } else if (c == '/' && next == '*') {
                comment = true;
                ++i;
            } else if (!scannedCommand) {
                scannedCommand = true;
                command = CommandOf(line);
                if (command != nullptr) {
                    break;
                }
            }
        }
        batch.take(line, command);
    }
    batch.send();
    return batch.reading;
}

std::string WithIncludedFiles(std::string_view file, const std::filesystem::path& folder) {
    static const std::regex include(R"(^[ \t]*:[rR][ \t]+(.*)$)");
    std::string out;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        end = end == std::string_view::npos ? file.size() : end + 1;
        const std::string_view line = file.substr(start, end - start);
        std::string text(line.substr(0, line.find_first_of("\r\n")));
        std::smatch match;
        if (std::regex_match(text, match, include)) {
            std::ifstream in(folder / match[1].str(), std::ios::binary);
            if (!in) {
                throw std::runtime_error(":r " + match[1].str() + ": no such file");
            }
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out += WithIncludedFiles(bytes.str(), folder);
        } else {
            out.append(line);
        }
        start = end;
    }
    return out;
}

}  // namespace ds::loading
