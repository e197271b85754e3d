#include "CommandRunner.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <exception>
#include <stdexcept>
#include <thread>

namespace ds {

namespace {

// How often a stop cancels the engine's statements again while the work goes on.
constexpr int RecancelMilliseconds = 500;

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
            return true;
        default:
            return false;
    }
}

// Shows the normal cursor while a box of the work is open.
class NormalCursor {
public:
    NormalCursor() { QApplication::restoreOverrideCursor(); }
    ~NormalCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
};

}  // namespace

// The work's progress: posted to the window's sink; the check of each step throws once the
// user stopped the work.
class CommandRunner::ForwardedProgress final : public ProgressSink {
public:
    ForwardedProgress(CommandRunner& runner, ProgressSink* target)
        : runner_(runner), target_(target) {}

    void show() override {
        post([target = target_] { target->show(); });
    }
    void hide() override {
        post([target = target_] { target->hide(); });
    }
    void setText(const std::string& text) override {
        post([target = target_, text] { target->setText(text); });
    }
    void processPendingMessages() override {
        if (runner_.stopRequested()) {
            throw CommandStopped();
        }
    }
    bool stopRequested() const override { return runner_.stopRequested(); }

private:
    template <typename Call>
    void post(Call call) {
        if (target_ != nullptr) {
            QMetaObject::invokeMethod(&runner_, std::move(call), Qt::QueuedConnection);
        }
    }

    CommandRunner& runner_;
    ProgressSink* target_;
};

// The work's message boxes: shown by the window's thread while the work waits. Once the user
// stopped the work, the error boxes that the stop causes are not shown; an information box (an
// export's outcome) still is.
class CommandRunner::ForwardedMessages final : public MessageSink {
public:
    ForwardedMessages(CommandRunner& runner, MessageSink& target)
        : runner_(runner), target_(target) {}

protected:
    void showErrorBox(const std::string& text, const std::string& detail) override {
        showUnlessStopped([&] { target_.errorBox(text, detail); });
    }
    void showPlainBox(const std::string& text, const std::string& detail) override {
        showUnlessStopped([&] { target_.plainBox(text, detail); });
    }
    void showInformationBox(const std::string& text, const std::string& detail) override {
        show([&] { target_.informationBox(text, detail); });
    }
    void showErrorReport(const std::string& text, const std::string& detail) override {
        showUnlessStopped([&] { target_.errorReport(text, detail); });
    }

private:
    template <typename Box>
    void showUnlessStopped(const Box& box) {
        if (!runner_.stopRequested()) {
            show(box);
        }
    }
    template <typename Box>
    void show(const Box& box) {
        QMetaObject::invokeMethod(
            &runner_,
            [&box] {
                const NormalCursor normal;
                box();
            },
            Qt::BlockingQueuedConnection);
    }

    CommandRunner& runner_;
    MessageSink& target_;
};

CommandRunner::CommandRunner(SqlEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine) {}

CommandRunner::~CommandRunner() = default;

CommandRunner::Outcome CommandRunner::run(ProgressSink* progress, MessageSink& messages,
                                          const Work& work) {
    if (busy_) {
        throw std::logic_error("A command is already running");
    }
    busy_ = true;
    stopRequested_.store(false, std::memory_order_release);
    blocked_.clear();
    closeAfterwards_.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            blocked_.emplace_back(window);
        }
    }

    QEventLoop loop;
    loop_ = &loop;
    QTimer recancel;
    recancel.setInterval(RecancelMilliseconds);
    connect(&recancel, &QTimer::timeout, this, [this] { engine_.cancelStatements(); });
    const QMetaObject::Connection startRecancel =
        connect(this, &CommandRunner::stopping, &recancel, qOverload<>(&QTimer::start));
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    ForwardedProgress forwardedProgress(*this, progress);
    ForwardedMessages forwardedMessages(*this, messages);
    Sinks sinks{forwardedProgress, forwardedMessages};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(sinks);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this] { workEnded(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    disconnect(startRecancel);
    recancel.stop();
    loop_ = nullptr;
    busy_ = false;
    const bool stopped = stopRequested();
    if (stopped) {
        engine_.resumeStatements();
    }
    for (const QPointer<QWidget>& window : closeAfterwards_) {
        if (window) {
            QTimer::singleShot(0, window.data(), &QWidget::close);
        }
    }
    blocked_.clear();
    closeAfterwards_.clear();
    if (failure) {
        if (stopped) {
            return Outcome::Stopped;
        }
        std::rethrow_exception(failure);
    }
    return Outcome::Done;
}

void CommandRunner::workEnded() {
    if (loop_ != nullptr) {
        loop_->quit();
    }
}

void CommandRunner::stop() {
    if (!busy_ || stopRequested()) {
        return;
    }
    stopRequested_.store(true, std::memory_order_release);
    engine_.cancelStatements();
    emit stopping();
}

bool CommandRunner::blocks(const QObject* receiver) const {
    if (!receiver->isWidgetType()) {
        return false;
    }
    const QWidget* window = static_cast<const QWidget*>(receiver)->window();
    for (const QPointer<QWidget>& blocked : blocked_) {
        if (blocked == window) {
            return true;
        }
    }
    return false;
}

bool CommandRunner::eventFilter(QObject* watched, QEvent* event) {
    if (!busy_ || !blocks(watched)) {
        return QObject::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    if (type == QEvent::Close) {
        // Closing a window stops the work; the window closes once it has ended.
        closeAfterwards_.emplace_back(static_cast<QWidget*>(watched)->window());
        event->ignore();
        stop();
        return true;
    }
    if (!IsInput(type)) {
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        stop();
    }
    return true;
}

}  // namespace ds
