// The tool's message boxes as modal QMessageBoxes with the single button OK.
#pragma once

#include <string>

#include "MessageSink.h"

namespace ds {

class QtMessageSink final : public MessageSink {
public:
    // `applicationTitle` captions the plain box and the general error report.
    explicit QtMessageSink(std::string applicationTitle);

    void errorBox(const std::string& text) override;
    void plainBox(const std::string& text) override;
    void informationBox(const std::string& text) override;
    void errorReport(const std::string& text) override;

    const std::string& applicationTitle() const { return applicationTitle_; }

private:
    std::string applicationTitle_;
};

// The title of the running program (ApplicationTitle of its executable's file name).
std::string RunningApplicationTitle();

}  // namespace ds
