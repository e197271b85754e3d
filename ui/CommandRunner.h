// Runs the windows' database work on a thread of its own, so that a window keeps repainting and
// shows the busy cursor while a command waits on the server, and Esc stops the command as Ctrl-C
// stops the command line's.
//
// Threads. The window's thread starts the work and then handles window events until the work
// has ended; the windows open at that moment take no input meanwhile but Esc, so no second
// command can start and nothing the work reads changes under it. The work's thread owns nothing
// of the windows: it works on copies of the lists it was given and reports through the sinks it
// is handed, which pass everything to the window's thread: progress is posted (the label
// repaints as it comes), message boxes are shown there while the work waits for them to close.
// The results are applied by the window's thread once the work has ended.
//
// A stop (Esc, or closing a window) marks the work as stopped: the progress sink's
// processPendingMessages() throws CommandStopped at the work's next check, and the engine's
// statements are cancelled (again every half second while the work goes on, since a cancel can
// get lost in a driver), so a statement or a connect that waits for the server fails at once.
// The work unwinds, which removes a temporary file, and its failure is not reported; the error
// boxes it would still show are held back. The engine takes statements again once the work has
// ended.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <vector>

#include "MessageSink.h"
#include "ProgressSink.h"
#include "SqlEngine.h"

class QEventLoop;

namespace ds {

class CommandRunner final : public QObject {
    Q_OBJECT

public:
    // The engine is the one the work's connections use; it outlives the runner.
    explicit CommandRunner(SqlEngine& engine, QObject* parent = nullptr);
    ~CommandRunner() override;

    enum class Outcome {
        Done,     // the work ended, successfully or with the failure that run() rethrew
        Stopped,  // the user stopped it; whatever it failed with is not passed on
    };

    // What the work reports through, from its own thread.
    struct Sinks {
        ProgressSink& progress;
        MessageSink& messages;
    };
    using Work = std::function<void(Sinks& sinks)>;

    // Runs `work` on a thread of its own and returns once it has ended. `progress` (may be null)
    // and `messages` are the window's, used on this thread. A failure of the work is rethrown
    // here, unless the user stopped it. Throws std::logic_error while another work runs.
    Outcome run(ProgressSink* progress, MessageSink& messages, const Work& work);

    bool busy() const { return busy_; }
    // Stops the running work; nothing when none runs.
    void stop();
    bool stopRequested() const { return stopRequested_.load(std::memory_order_acquire); }

signals:
    // A stop was asked for; the work is ending.
    void stopping();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ForwardedProgress;
    class ForwardedMessages;

    bool blocks(const QObject* receiver) const;
    void workEnded();

    SqlEngine& engine_;
    bool busy_ = false;
    std::atomic<bool> stopRequested_{false};
    QEventLoop* loop_ = nullptr;
    // The windows that take no input while the work runs; those closed meanwhile close after it.
    std::vector<QPointer<QWidget>> blocked_;
    std::vector<QPointer<QWidget>> closeAfterwards_;
};

}  // namespace ds
