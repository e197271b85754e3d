#include "ScriptFileDialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QStringList>

namespace ds {

void SetUpScriptFileDialog(QFileDialog& sd) {
    sd.setAcceptMode(QFileDialog::AcceptSave);
    sd.setFileMode(QFileDialog::AnyFile);
    sd.setNameFilter(QStringLiteral("数据库脚本 (*.sql)"));
    sd.setDefaultSuffix(QString());
    sd.setOption(QFileDialog::DontConfirmOverwrite, true);
}

std::optional<std::filesystem::path> ScriptFileDialogChooser::chooseFile(
    const std::filesystem::path& initialDirectory) {
    sd_.setDirectory(QString::fromStdString(initialDirectory.string()));
    if (!lastChosen_.isEmpty()) {
        sd_.selectFile(lastChosen_);
    }
    if (sd_.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = sd_.selectedFiles();
    if (files.isEmpty()) {
        return std::nullopt;
    }
    lastChosen_ = files.front();
    return std::filesystem::path(lastChosen_.toStdString());
}

}  // namespace ds
