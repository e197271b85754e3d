// The tool's message boxes as modal QMessageBoxes with the single button OK; a detail goes
// behind the box's details button (QMessageBox::setDetailedText).
#pragma once

#include <QString>
#include <string>

#include "MessageSink.h"

namespace ds {

class QtMessageSink final : public MessageSink {
public:
    // `applicationTitle` captions the plain box and the general error report.
    explicit QtMessageSink(std::string applicationTitle);

    const std::string& applicationTitle() const { return applicationTitle_; }

protected:
    void showErrorBox(const std::string& text, const std::string& detail) override;
    void showPlainBox(const std::string& text, const std::string& detail) override;
    void showInformationBox(const std::string& text, const std::string& detail) override;
    void showErrorReport(const std::string& text, const std::string& detail) override;

private:
    std::string applicationTitle_;
};

// The width below which no box is made, so that a window manager's caption bar shows the box's
// caption whole.
int MessageBoxMinimumWidth(const QString& caption);

// The title of the running program (ApplicationTitle of its executable's file name).
std::string RunningApplicationTitle();

}  // namespace ds
