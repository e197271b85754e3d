// The progress label of the long commands, on a QLabel.
#pragma once

#include <string>

#include "ProgressSink.h"

class QLabel;

namespace ds {

class QtProgressSink final : public ProgressSink {
public:
    // The label outlives the sink.
    explicit QtProgressSink(QLabel& label) : label_(label) {}

    void show() override;
    void hide() override;
    void setText(const std::string& text) override;
    // Repaints what is pending but takes no user input, so no second command can start in the
    // middle of a run.
    void processPendingMessages() override;

private:
    QLabel& label_;
};

}  // namespace ds
