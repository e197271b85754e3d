// The progress label of the long commands, and the call that lets the window repaint.
#pragma once

#include <stdexcept>
#include <string>

namespace ds {

// The user stopped the command (Esc in the window): thrown by processPendingMessages(), and by a
// command whose failure the stop caused, in place of that failure.
class CommandStopped : public std::runtime_error {
public:
    CommandStopped() : std::runtime_error("The command was stopped") {}
};

class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setText(const std::string& text) = 0;
    // Handles the window messages already pending (repaints), without waiting for new ones. May
    // throw to stop the command (CommandStopped in the window).
    virtual void processPendingMessages() = 0;
    // Whether the user asked the command to stop. A statement that fails then was cancelled by
    // the stop, so the command reports the stop, not the failure.
    virtual bool stopRequested() const { return false; }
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
