// The tool's message boxes, behind one interface: the Qt implementation shows them modally, tests
// record them. All boxes have the single button OK.
//
// Every box may carry a detail: the cause of the failure it reports (the driver's or the file
// system's message), shown only on request behind the box's details button, while the box's own
// text, caption and icon stay as they are. An empty detail means the box has none.
#pragma once

#include <exception>
#include <string>

namespace ds {

class MessageSink {
public:
    virtual ~MessageSink() = default;

    // Error icon, caption "错误信息".
    void errorBox(const std::string& text, const std::string& detail = {}) {
        showErrorBox(text, detail);
    }
    // No icon, the application's title as caption.
    void plainBox(const std::string& text, const std::string& detail = {}) {
        showPlainBox(text, detail);
    }
    // Information icon, caption "Information", centred on the screen.
    void informationBox(const std::string& text, const std::string& detail = {}) {
        showInformationBox(text, detail);
    }
    // The general error report for failures a command does not handle: error icon, the
    // application's title as caption. `text` is already in its final form (ErrorReportText).
    void errorReport(const std::string& text, const std::string& detail = {}) {
        showErrorReport(text, detail);
    }

protected:
    virtual void showErrorBox(const std::string& text, const std::string& detail) = 0;
    virtual void showPlainBox(const std::string& text, const std::string& detail) = 0;
    virtual void showInformationBox(const std::string& text, const std::string& detail) = 0;
    virtual void showErrorReport(const std::string& text, const std::string& detail) = 0;
};

// Shows `message` in the error box captioned "错误信息", with `detail` behind its details button.
void ShowErrorBox(MessageSink& sink, const std::string& message, const std::string& detail = {});

// The text of the general error report: the failure's message, with a full stop appended when
// its last character has a greater code than ".".
std::string ErrorReportText(const std::string& message);

// The cause of a failure as the user may read it behind a box's details button: the failure's
// message (the driver's diagnostics for a database error), followed for a file error by the
// operating system's reason.
std::string FailureCause(const std::exception& failure);

// Shows the general error report for the failure being handled (call inside a catch block); its
// detail is the operating system's reason where the failure's message does not hold it.
void ReportFailure(MessageSink& sink, const std::exception& failure);

}  // namespace ds
