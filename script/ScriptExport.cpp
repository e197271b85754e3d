#include "ScriptExport.h"

#include <exception>
#include <functional>
#include <string_view>

#include "AtomicFile.h"
#include "InsertScript.h"
#include "TableNameResolver.h"
#include "TextHelpers.h"

namespace ds {

namespace {

struct ExportTexts {
    std::string_view progressSuffix;
    std::string_view success;
    std::string_view failure;
};

constexpr ExportTexts InsertTexts{"]的数据脚本", "数据已成功导出到脚本文件",
                                  "导出数据到脚本文件失败"};
constexpr ExportTexts DeleteTexts{"]的删除脚本", "删除脚本已成功导出到脚本文件",
                                  "导出删除脚本到脚本文件失败"};

using TableWork = std::function<void(const ResolvedTable& table, LineSink& lines)>;

// Writes every line into a temporary file beside the target and renames it over the target only
// after the last table, so a failure leaves the target untouched. Each table name is resolved
// when its turn comes; the first name runs the catalogue query, once for the whole run.
void WriteScript(const std::vector<std::string>& sourceList, TDM& dm,
                 const std::filesystem::path& target, const ExportTexts& texts,
                 ProgressSink& progress, const TableWork& work) {
    TableNameResolver names(dm);
    // The label shows nothing of an earlier command, even if the file cannot be created.
    progress.setText("");
    progress.show();
    progress.processPendingMessages();
    AtomicLineFile file(target);
    const std::size_t count = sourceList.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = sourceList[i];
        progress.setText("正在生成表[" + line + std::string(texts.progressSuffix));
        progress.processPendingMessages();
        if (IsGroupSeparator(line)) {
            continue;
        }
        work(names.resolve(line), file);
    }
    file.commit();
    progress.hide();
}

void RunExport(const std::vector<std::string>& sourceList, TDM& dm, ScriptFileChooser& chooser,
               ProgressSink& progress, MessageSink& messages,
               const std::filesystem::path& initialDirectory, const ExportTexts& texts,
               const TableWork& work) {
    const std::optional<std::filesystem::path> target = chooser.chooseFile(initialDirectory);
    if (!target) {
        return;
    }
    try {
        WriteScript(sourceList, dm, *target, texts, progress, work);
    } catch (const std::exception& failure) {
        messages.informationBox(std::string(texts.failure), FailureCause(failure));
        return;
    }
    messages.informationBox(std::string(texts.success) + target->filename().string());
}

}  // namespace

void ExportInsertScript(const std::vector<std::string>& insertList, TDM& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory) {
    RunExport(insertList, dm, chooser, progress, messages, initialDirectory, InsertTexts,
              [&dm](const ResolvedTable& table, LineSink& lines) {
                  BuildInsertScript(table, lines, dm);
              });
}

void ExportDeleteScript(const std::vector<std::string>& deleteList, TDM& dm,
                        ScriptFileChooser& chooser, ProgressSink& progress, MessageSink& messages,
                        const std::filesystem::path& initialDirectory) {
    RunExport(deleteList, dm, chooser, progress, messages, initialDirectory, DeleteTexts,
              [](const ResolvedTable& table, LineSink& lines) {
                  lines.append("delete from " + QualifiedName(table));
              });
}

}  // namespace ds
