#pragma once
// The drag rule of the window's sliders: one drag step's work at a time.
// `dragging` is the window's flag for a drag in progress. A step sets it,
// lets the messages already waiting run (other drags' steps among them,
// which find it set and are dropped: `dropped` puts the slider back and the
// waiting messages run once), then does its `work` (the rate setting and
// the transaction). The flag is clear again on every way out, an exception
// included.
// This flag is not the transaction gate's "an operation runs" (which refuses
// any second operation) nor the line's exchange in progress: a drag step
// holds it across the message pump before its operation starts.
// Threads: the window's (main) thread.
#include <QCoreApplication>

namespace torvane::ui {

template <class Dropped, class Work>
void RunDragStep(bool& dragging, Dropped&& dropped, Work&& work)
{
    if (dragging) {
        dropped();
        QCoreApplication::processEvents();
        return;
    }
    struct Dragging {
        explicit Dragging(bool& flag) : flag(flag) { flag = true; }
        ~Dragging() { flag = false; }
        Dragging(const Dragging&) = delete;
        Dragging& operator=(const Dragging&) = delete;
        bool& flag;
    } step(dragging);
    QCoreApplication::processEvents();
    work();
}

}  // namespace torvane::ui
