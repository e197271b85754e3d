// The save dialog's stand-in for tests: hands out a fixed answer (a file, or none for a cancelled
// dialog) and remembers the folder each choice began in. Needs ds_script (ScriptExport.h).
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "ScriptExport.h"

namespace ds {

class FixedFileChooser final : public ScriptFileChooser {
public:
    FixedFileChooser() = default;
    explicit FixedFileChooser(std::optional<std::filesystem::path> answer)
        : answer(std::move(answer)) {}

    std::optional<std::filesystem::path> chooseFile(
        const std::filesystem::path& initialDirectory) override {
        initialDirectories.push_back(initialDirectory);
        return answer;
    }

    std::optional<std::filesystem::path> answer;
    std::vector<std::filesystem::path> initialDirectories;
};

}  // namespace ds
