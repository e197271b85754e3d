// What the tests of the real windows share: answering the modal dialogs that a click opens,
// steps run from inside a running command's event loop once it waits (as a user's input comes),
// a count of a widget's paint events, and whether the busy cursor shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace ds {

// Runs `handle` on the next modal widget (dialog or message box) once it is shown, from inside
// its event loop; `handle` must close it. One that stays open is closed with a test failure, so
// that the test cannot hang.
inline void WhenModalShown(std::function<void(QWidget*)> handle) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, handle = std::move(handle)] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QPointer<QWidget> shown = modal;
            handle(modal);
            if (shown && shown->isVisible()) {
                ADD_FAILURE() << "the modal " << shown->metaObject()->className()
                              << " was left open";
                if (auto* dialog = qobject_cast<QDialog*>(shown.data())) {
                    dialog->reject();
                } else {
                    shown->close();
                }
            }
        }
    });
    timer->start();
}
// Runs `steps` one after another, one on each tick of a 10 ms timer, from the moment `ready`
// holds (a statement or a connect of the test double waits on a stall, say): from inside the
// event loop of the command that waits, as a user's input would come. Steps left when the test
// ends are dropped with a test failure.
class StepsWhen {
public:
    StepsWhen(std::function<bool()> ready, std::vector<std::function<void()>> steps)
        : ready_(std::move(ready)), steps_(std::move(steps)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!started_ && !ready_()) {
                return;
            }
            started_ = true;
            if (next_ < steps_.size()) {
                steps_[next_++]();
            }
            if (next_ == steps_.size()) {
                timer_.stop();
            }
        });
        timer_.start();
    }
    StepsWhen(const StepsWhen&) = delete;
    StepsWhen& operator=(const StepsWhen&) = delete;
    ~StepsWhen() {
        if (next_ < steps_.size()) {
            ADD_FAILURE() << steps_.size() - next_ << " of " << steps_.size() << " steps never ran";
        }
    }
    bool done() const { return next_ == steps_.size(); }

private:
    std::function<bool()> ready_;
    std::vector<std::function<void()>> steps_;
    QTimer timer_;
    bool started_ = false;
    std::size_t next_ = 0;
};

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Whether the busy cursor shows.
inline bool BusyCursorShown() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

}  // namespace ds
