// The two script export commands of the main window: the insert script from the insert-order
// list and the delete script from the delete-order list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MessageSink.h"
#include "ProgressSink.h"
#include "Unit2.h"

namespace ds {

// Asks the user for the script file (the window's save dialog).
class ScriptFileChooser {
public:
    virtual ~ScriptFileChooser() = default;
    // The chosen file's full path, used exactly as given; nullopt when the user cancels.
    virtual std::optional<std::filesystem::path> chooseFile(
        const std::filesystem::path& initialDirectory) = 0;
};

// Writes the insert script: for each table name of `insertList` (separator lines skipped), the
// block of BuildInsertScript, streamed into the chosen file, which appears or changes only once
// the last table is written. The names are resolved with one TableNameResolver for the run (one
// catalogue query, sent at the first name); a name that tables of several schemas share fails
// the run. Shows its progress per line and reports the outcome in the information box; a failure
// leaves the chosen file as it was. Throws nothing.
void ExportInsertScript(const std::vector<std::string>& insertList, TDM& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory);

// Writes the delete script: "delete from [name]" (the name's QualifiedName) for each table name
// of `deleteList`, in list order, separator lines skipped; otherwise as ExportInsertScript. A
// failure of the catalogue query fails the run.
void ExportDeleteScript(const std::vector<std::string>& deleteList, TDM& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory);

}  // namespace ds
