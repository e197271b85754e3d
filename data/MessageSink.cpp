/*
 * Passes messages and failures on to the sink's boxes.
 */
#include "MessageSink.h"

namespace ds {

void ShowErrorBox(MessageSink& sink, const std::string& message) {
    sink.errorBox(message);
}

std::string ErrorReportText(const std::string& message) {
    std::string text = message;
    // The cast makes UTF-8 bytes count as greater: "Failed" gains a full stop, "Failed!" does not.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text.push_back('.');
    }
    return text;
}

void ReportFailure(MessageSink& sink, const std::exception& failure) {
    sink.errorReport(ErrorReportText(failure.what()));
}

}  // namespace ds
