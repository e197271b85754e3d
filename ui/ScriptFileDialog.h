// The script commands' file choice through the main window's save dialog.
#pragma once

#include <QString>

#include "ScriptExport.h"

class QFileDialog;

namespace ds {

// Sets up the dialog for script files: the single filter "数据库脚本 (*.sql)", no default suffix,
// the platform's default title, and a question before an existing file is replaced.
void SetUpScriptFileDialog(QFileDialog& dialog);

// Shows the dialog in the given initial directory; offers the file chosen last through this
// chooser again (each script command has its own), and hands back the chosen file's full path
// exactly as chosen.
class ScriptFileDialogChooser final : public ScriptFileChooser {
public:
    // The dialog outlives the chooser.
    explicit ScriptFileDialogChooser(QFileDialog& dialog) : dialog_(dialog) {}

    std::optional<std::filesystem::path> chooseFile(
        const std::filesystem::path& initialDirectory) override;

private:
    QFileDialog& dialog_;
    QString lastChosen_;
};

// A file already chosen: the script command asks for it on the window's thread and hands it to
// the export, which runs on a thread of its own.
class ChosenScriptFile final : public ScriptFileChooser {
public:
    explicit ChosenScriptFile(std::filesystem::path file) : file_(std::move(file)) {}

    std::optional<std::filesystem::path> chooseFile(const std::filesystem::path&) override {
        return file_;
    }

private:
    std::filesystem::path file_;
};

}  // namespace ds
