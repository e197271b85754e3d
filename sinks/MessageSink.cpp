#include "MessageSink.h"

#include "LineFile.h"

namespace ds {

void ShowErrorBox(MessageSink& sink, const std::string& message, const std::string& detail) {
    sink.errorBox(message, detail);
}

std::string ErrorReportText(const std::string& message) {
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text.push_back('.');
    }
    return text;
}

std::string FailureCause(const std::exception& failure) {
    std::string cause = failure.what();
    if (const auto* fileError = dynamic_cast<const FileError*>(&failure)) {
        if (!fileError->systemReason().empty()) {
            cause += ": " + fileError->systemReason();
        }
    }
    return cause;
}

void ReportFailure(MessageSink& sink, const std::exception& failure) {
    const std::string message = failure.what();
    std::string cause = FailureCause(failure);
    if (cause == message) {
        cause.clear();
    }
    sink.errorReport(ErrorReportText(message), cause);
}

}  // namespace ds
