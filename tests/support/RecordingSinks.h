// Message and progress sinks that record every call, so that tests can check what a command
// showed without a window.
#pragma once

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "MessageSink.h"
#include "ProgressSink.h"

namespace ds {

enum class MessageKind { Error, Plain, Information, Report };

struct RecordedMessage {
    RecordedMessage() = default;
    RecordedMessage(MessageKind kind, std::string text, std::string detail = {})
        : kind(kind), text(std::move(text)), detail(std::move(detail)) {}

    MessageKind kind = MessageKind::Plain;
    std::string text;
    // What the box holds behind its details button; empty for none.
    std::string detail;

    // Compares what the box shows at first sight, its kind and text; tests that care about the
    // detail check it on its own.
    friend bool operator==(const RecordedMessage& a, const RecordedMessage& b) {
        return a.kind == b.kind && a.text == b.text;
    }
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
    out << MessageKindName(message.kind) << "{\"" << message.text << "\"";
    if (!message.detail.empty()) {
        out << ", detail \"" << message.detail << "\"";
    }
    return out << "}";
}

// Records each box in call order; nothing is shown.
class RecordingMessageSink final : public MessageSink {
public:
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

protected:
    void showErrorBox(const std::string& text, const std::string& detail) override {
        add(MessageKind::Error, text, detail);
    }
    void showPlainBox(const std::string& text, const std::string& detail) override {
        add(MessageKind::Plain, text, detail);
    }
    void showInformationBox(const std::string& text, const std::string& detail) override {
        add(MessageKind::Information, text, detail);
    }
    void showErrorReport(const std::string& text, const std::string& detail) override {
        add(MessageKind::Report, text, detail);
    }

private:
    void add(MessageKind kind, const std::string& text, const std::string& detail) {
        messages.push_back({kind, text, detail});
    }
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
        if (stopAtCheck && count(ProgressCallKind::ProcessPending) == *stopAtCheck) {
            stopAsked = true;
        }
        if (stopAsked && throwWhenStopped) {
            throw CommandStopped();
        }
    }
    bool stopRequested() const override { return stopAsked; }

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
    // A user's stop, as the window's sink has it: asked for at the n-th check (counting from 1)
    // or at once; processPendingMessages() then throws CommandStopped unless told not to.
    std::optional<std::size_t> stopAtCheck;
    bool stopAsked = false;
    bool throwWhenStopped = true;
};

}  // namespace ds
