#include "ScriptOptionsFile.h"

#include <charconv>
#include <system_error>

#include "LineFile.h"
#include "Utf8Path.h"

namespace ds {

namespace {

// The options that are counts, with their defaults and ranges ...
struct CountOption {
    std::string_view key;
    std::size_t ScriptOptions::*member;
    std::size_t least;
    std::size_t most;
};
constexpr CountOption Counts[] = {
    {"rows-per-insert", &ScriptOptions::rowsPerInsert, 1, MaxRowsPerInsert},
    {"batch", &ScriptOptions::batchSize, 0, MaxBatchSize},
};

// ... and the switches, off by default. Further switches of ScriptOptions (a transaction around
// the whole load, say) go in this table, under their command-line names.
struct SwitchOption {
    std::string_view key;
    bool ScriptOptions::*member;
};
constexpr SwitchOption Switches[] = {
    {"disable-triggers", &ScriptOptions::disableTriggers},
    {"nocheck", &ScriptOptions::noCheck},
};

[[noreturn]] void Refuse(const std::string& line, std::string_view why) {
    throw ScriptOptionsFileError(std::string(ScriptOptionsFileName) + ": \"" + line + "\" " +
                                 std::string(why));
}

std::size_t ReadCount(const std::string& line, std::string_view value, const CountOption& count) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        number < count.least || number > count.most) {
        Refuse(line, "needs a whole number from " + std::to_string(count.least) + " to " +
                         std::to_string(count.most));
    }
    return number;
}

}  // namespace

std::vector<std::string> ScriptOptionsLines(const ScriptOptions& options) {
    const ScriptOptions defaults;
    std::vector<std::string> lines;
    for (const CountOption& count : Counts) {
        if (options.*count.member != defaults.*count.member) {
            lines.push_back(std::string(count.key) + "=" + std::to_string(options.*count.member));
        }
    }
    for (const SwitchOption& option : Switches) {
        if (options.*option.member) {
            lines.push_back(std::string(option.key) + "=true");
        }
    }
    return lines;
}

ScriptOptions ReadScriptOptionsLines(const std::vector<std::string>& lines) {
    ScriptOptions options;
    for (const std::string& line : lines) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            Refuse(line, "has no \"=\"");
        }
        const std::string_view key = std::string_view(line).substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        for (const CountOption& count : Counts) {
            if (key == count.key) {
                options.*count.member = ReadCount(line, value, count);
            }
        }
        for (const SwitchOption& option : Switches) {
            if (key == option.key) {
                if (value != "true" && value != "false") {
                    Refuse(line, "needs true or false");
                }
                options.*option.member = value == "true";
            }
        }
    }
    return options;
}

bool DiffersFromDefaults(const ScriptOptions& options) {
    return !ScriptOptionsLines(options).empty();
}

bool SaveScriptOptionsFile(const std::filesystem::path& folder, const ScriptOptions& options) {
    const std::filesystem::path file = folder / ScriptOptionsFileName;
    const std::vector<std::string> lines = ScriptOptionsLines(options);
    if (!lines.empty()) {
        WriteLines(file, lines);
        return true;
    }
    // The file of an earlier save goes; a folder of that name is refused, as unlink refuses it.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error == std::errc::no_such_file_or_directory) {
        return false;
    }
    if (!error && std::filesystem::is_directory(status)) {
        throw FileError::withReason("Cannot delete file " + PathToUtf8(file),
                                    PathToUtf8(file) + " is a folder");
    }
    if (!error) {
        std::filesystem::remove(file, error);
    }
    if (error) {
        throw FileError::withReason("Cannot delete file " + PathToUtf8(file), error.message());
    }
    return false;
}

ScriptOptions LoadScriptOptionsFile(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / ScriptOptionsFileName;
    std::error_code error;
    (void)std::filesystem::symlink_status(file, error);
    if (error == std::errc::no_such_file_or_directory) {
        return {};
    }
    return ReadScriptOptionsLines(ReadLines(file));
}

}  // namespace ds
