#pragma once
// A timer with the designer's shape: Enabled, Interval, OnTimer. Enabling it
// starts a fresh interval; disabling it drops any tick not yet delivered.
// Thread rules: main thread only. See Events.h for exceptions (a tick's
// handler runs guarded, and the timer keeps running after an exception).
#include <QObject>
#include <QTimer>

#include "ui/controls/Events.h"

namespace torvane::ui::controls {

class TTimer : public QObject {
public:
    explicit TTimer(QObject* parent);

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);

    int Interval() const { return timer_.interval(); }
    void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }

    TNotifyEvent OnTimer;

private:
    QTimer timer_;
};

}  // namespace torvane::ui::controls
