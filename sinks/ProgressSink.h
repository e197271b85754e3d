// The progress label of the long commands, and the call that lets the window repaint.
#pragma once

#include <string>

namespace ds {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setText(const std::string& text) = 0;
    // Handles the window messages already pending (repaints), without waiting for new ones.
    virtual void processPendingMessages() = 0;
};

// A sink for callers that show no progress.
class NullProgressSink final : public ProgressSink {
public:
    void show() override {}
    void hide() override {}
    void setText(const std::string&) override {}
    void processPendingMessages() override {}
};

}  // namespace ds
