#pragma once
// A horizontal slider that behaves like the designer's scroll bar:
//  - setting Position from code clamps it to Min..Max and fires OnChange only
//    when the position really changes; OnScroll never fires for it;
//  - each scroll action of the user fires OnScroll(code, pos) first, with the
//    new position already clamped; the handler may change pos (writing the
//    current position back cancels the step); the bar then takes pos and fires
//    OnChange when that changed the position. Releasing a dragged thumb gives
//    scPosition, and every action ends with scEndScroll when the mouse is let go;
//  - the mouse wheel does nothing: turning it past a slider on the way to
//    something else must not move a value, let alone send one to the servo.
// Page size 0, small and large step 1 unless set otherwise.
// Thread rules: main thread only. See Events.h for exceptions.
#include <QScrollBar>

#include "ui/controls/Events.h"

namespace torvane::ui::controls {

class TScrollBar : public QScrollBar {
public:
    explicit TScrollBar(QWidget* parent);

    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetRange(int min, int max);

    int Position() const { return value(); }
    void SetPosition(int position);

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void HandleAction(int action);
    void HandleRelease();
    void Scroll(TScrollCode code, int position);

    bool applyingScroll_ = false;
    bool actionSincePress_ = false;
};

}  // namespace torvane::ui::controls
