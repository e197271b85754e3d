#include "ScriptProgress.h"

#include "TextHelpers.h"

namespace ds::cli {

ScriptProgress::ScriptProgress(std::vector<std::string> sourceList, ProgressView* view,
                               std::function<void()> checkInterrupted)
    : sourceList_(std::move(sourceList)),
      view_(view),
      checkInterrupted_(std::move(checkInterrupted)) {
    for (const std::string& line : sourceList_) {
        if (!IsGroupSeparator(line)) {
            ++tableCount_;
        }
    }
}

void ScriptProgress::setText(const std::string&) {
    checkInterrupted_();
    endTable();
    if (nextLine_ >= sourceList_.size()) {
        return;
    }
    const std::string& line = sourceList_[nextLine_++];
    if (IsGroupSeparator(line)) {
        return;
    }
    ++tableNumber_;
    inTable_ = true;
    rows_ = 0;
    if (view_ != nullptr) {
        view_->tableStarted(tableNumber_, tableCount_, line);
    }
}

void ScriptProgress::lineWritten(std::string_view line) {
    checkInterrupted_();
    if (line.starts_with("INSERT ")) {
        ++rows_;
        if (view_ != nullptr) {
            view_->rowsWritten(rows_);
        }
    }
}

void ScriptProgress::endTable() {
    if (inTable_ && view_ != nullptr) {
        view_->tableFinished();
    }
    inTable_ = false;
}

void ScriptProgress::finish() {
    endTable();
    if (view_ != nullptr) {
        view_->finished();
    }
}

void ScriptProgress::abandon() {
    if (view_ != nullptr) {
        view_->abandoned();
    }
}

}  // namespace ds::cli
