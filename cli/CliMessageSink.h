// The message boxes of the shared commands, for a program without a window: nothing is shown
// while a command runs; the first failure reported is kept, to become the run's one line on
// standard error, its fixed text in the program's language (WindowMessage).
#pragma once

#include <string>

#include "CliText.h"
#include "MessageSink.h"

namespace ds::cli {

class CliMessageSink final : public MessageSink {
public:
    bool failed() const { return failed_; }
    // "text: detail", or the text alone when the box has no detail.
    const std::string& firstFailure() const { return firstFailure_; }

protected:
    void showErrorBox(const std::string& text, const std::string& detail) override {
        record(text, detail);
    }
    void showPlainBox(const std::string& text, const std::string& detail) override {
        record(text, detail);
    }
    // Success messages: the program's exit code says as much.
    void showInformationBox(const std::string&, const std::string&) override {}
    void showErrorReport(const std::string& text, const std::string& detail) override {
        record(text, detail);
    }

private:
    void record(const std::string& text, const std::string& detail) {
        if (!failed_) {
            failed_ = true;
            const std::string shown = WindowMessage(text);
            firstFailure_ = detail.empty() ? shown : shown + ": " + detail;
        }
    }

    bool failed_ = false;
    std::string firstFailure_;
};

}  // namespace ds::cli
