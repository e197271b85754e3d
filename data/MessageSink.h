// The tool's message boxes, behind one interface: the Qt implementation shows them modally, tests
// record them. All boxes have the single button OK.
#pragma once

#include <exception>
#include <string>

namespace ds {

class MessageSink {
public:
    virtual ~MessageSink() = default;

    // Error icon, caption "错误信息".
    virtual void errorBox(const std::string& text) = 0;
    // No icon, the application's title as caption.
    virtual void plainBox(const std::string& text) = 0;
    // Information icon, caption "Information", centred on the screen.
    virtual void informationBox(const std::string& text) = 0;
    // The general error report for failures a command does not handle: error icon, the
    // application's title as caption. `text` is already in its final form (ErrorReportText).
    virtual void errorReport(const std::string& text) = 0;
};

// Shows `message` in the error box captioned "错误信息".
void ShowErrorBox(MessageSink& sink, const std::string& message);

// The text of the general error report: the failure's message, with a full stop appended when
// its last character has a greater code than ".".
std::string ErrorReportText(const std::string& message);

// Shows the general error report for the failure being handled (call inside a catch block).
void ReportFailure(MessageSink& sink, const std::exception& failure);

}  // namespace ds
