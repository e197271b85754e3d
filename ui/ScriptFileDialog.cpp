#include "ScriptFileDialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QStringList>
#include <QTreeView>

namespace ds {

void SetUpScriptFileDialog(QFileDialog& dialog) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("数据库脚本 (*.sql)"));
    dialog.setDefaultSuffix(QString());
    // Both script commands share the dialog and it offers the last file again: one Enter must
    // not replace a script. Qt's own question, whose default answer is No.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Room for the file list's name, size, type and date columns side by side; the date column
    // takes what the others leave.
    dialog.resize(800, 480);
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        files->header()->setStretchLastSection(true);
    }
}

std::optional<std::filesystem::path> ScriptFileDialogChooser::chooseFile(
    const std::filesystem::path& initialDirectory) {
    dialog_.setDirectory(QString::fromStdString(initialDirectory.string()));
    // The dialog is shared: without a last file of this chooser's own, it offers no file, not
    // the other command's.
    if (!lastChosen_.isEmpty()) {
        dialog_.selectFile(lastChosen_);
    } else if (auto* fileName = dialog_.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        fileName->clear();
    }
    if (dialog_.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog_.selectedFiles();
    if (files.isEmpty()) {
        return std::nullopt;
    }
    lastChosen_ = files.front();
    return std::filesystem::path(lastChosen_.toStdString());
}

}  // namespace ds
