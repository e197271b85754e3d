// Message and progress sinks that record every call, so that tests can check what a command
// showed without a window.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "MessageSink.h"
#include "ProgressSink.h"

namespace ds {

enum class MessageKind { Error, Plain, Information, Report };

struct RecordedMessage {
    MessageKind kind = MessageKind::Plain;
    std::string text;

    friend bool operator==(const RecordedMessage&, const RecordedMessage&) = default;
};

inline const char* MessageKindName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error:
            return "Error";
        case MessageKind::Plain:
            return "Plain";
        case MessageKind::Information:
            return "Information";
        case MessageKind::Report:
            return "Report";
    }
    return "?";
}

inline std::ostream& operator<<(std::ostream& out, const RecordedMessage& message) {
    return out << MessageKindName(message.kind) << "{\"" << message.text << "\"}";
}

// Records each box in call order; nothing is shown.
class RecordingMessageSink final : public MessageSink {
public:
    void errorBox(const std::string& text) override { add(MessageKind::Error, text); }
    void plainBox(const std::string& text) override { add(MessageKind::Plain, text); }
    void informationBox(const std::string& text) override { add(MessageKind::Information, text); }
    void errorReport(const std::string& text) override { add(MessageKind::Report, text); }

    // The texts of every box, in order, whatever their kind.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const RecordedMessage& m : messages) {
            out.push_back(m.text);
        }
        return out;
    }
    // How many boxes of `kind` showed `text`.
    std::size_t count(MessageKind kind, const std::string& text) const {
        return static_cast<std::size_t>(
            std::count(messages.begin(), messages.end(), RecordedMessage{kind, text}));
    }
    void clear() { messages.clear(); }

    std::vector<RecordedMessage> messages;

private:
    void add(MessageKind kind, const std::string& text) { messages.push_back({kind, text}); }
};

enum class ProgressCallKind { Show, Hide, SetText, ProcessPending };

struct ProgressCall {
    ProgressCallKind kind = ProgressCallKind::Show;
    std::string text;  // SetText only

    friend bool operator==(const ProgressCall&, const ProgressCall&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const ProgressCall& call) {
    switch (call.kind) {
        case ProgressCallKind::Show:
            return out << "Show";
        case ProgressCallKind::Hide:
            return out << "Hide";
        case ProgressCallKind::SetText:
            return out << "SetText{\"" << call.text << "\"}";
        case ProgressCallKind::ProcessPending:
            return out << "ProcessPending";
    }
    return out;
}

// Records each call in order and keeps the label's resulting state.
class RecordingProgressSink final : public ProgressSink {
public:
    void show() override {
        calls.push_back({ProgressCallKind::Show, {}});
        visible = true;
    }
    void hide() override {
        calls.push_back({ProgressCallKind::Hide, {}});
        visible = false;
    }
    void setText(const std::string& value) override {
        calls.push_back({ProgressCallKind::SetText, value});
        text = value;
    }
    void processPendingMessages() override {
        calls.push_back({ProgressCallKind::ProcessPending, {}});
    }

    // The texts set, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ProgressCall& c : calls) {
            if (c.kind == ProgressCallKind::SetText) {
                out.push_back(c.text);
            }
        }
        return out;
    }
    std::size_t count(ProgressCallKind kind) const {
        return static_cast<std::size_t>(std::count_if(
            calls.begin(), calls.end(), [kind](const ProgressCall& c) { return c.kind == kind; }));
    }
    void clear() { calls.clear(); }

    std::vector<ProgressCall> calls;
    bool visible = false;
    std::string text;
};

}  // namespace ds
