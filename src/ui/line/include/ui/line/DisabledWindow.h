#pragma once
// DisabledWindow: the whole window takes no clicks or keys while this lives,
// and gets them back on every way out, an exception included.
//  - Qt takes the focus from a control inside a window that gets disabled;
//    it is put back afterwards, and the control is told neither time, so no
//    edit runs its exit or enter handler: a half-typed value stays as typed
//    for the user to finish, not applied or thrown away behind their back.
//  - Clicks and keys that came meanwhile were held back by the transactions'
//    waits. They are let through while the window is still disabled, which
//    drops them: a click made meanwhile is not run afterwards.
// Threads: the window's (main) thread.
// Time: letting the held input through takes at most kDropTime.
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace torvane::ui {

class DisabledWindow {
public:
    // Bounds the dropping of held input, should events keep coming.
    static constexpr std::chrono::milliseconds kDropTime{100};

    explicit DisabledWindow(QWidget& window);
    ~DisabledWindow();
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;

private:
    QWidget& window_;
    QPointer<QWidget> focus_;
};

}  // namespace torvane::ui
