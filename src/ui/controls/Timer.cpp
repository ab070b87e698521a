/*
 * Wraps a QTimer and forwards its timeouts to OnTimer, guarded.
 */
#include "ui/controls/Timer.h"

namespace torvane::ui::controls {

TTimer::TTimer(QObject* parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, [this] { FireGuarded(OnTimer, this); });
}

void TTimer::SetEnabled(bool enabled)
{
    // Calling start() on a running timer would begin its interval again.
    if (enabled == timer_.isActive())
        return;
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

}  // namespace torvane::ui::controls
