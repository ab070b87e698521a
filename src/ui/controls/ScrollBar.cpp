#include "ui/controls/ScrollBar.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

namespace torvane::ui::controls {
namespace {

bool CodeOfAction(int action, TScrollCode& code)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = scLineUp;
        return true;
    case QAbstractSlider::SliderSingleStepAdd:
        code = scLineDown;
        return true;
    case QAbstractSlider::SliderPageStepSub:
        code = scPageUp;
        return true;
    case QAbstractSlider::SliderPageStepAdd:
        code = scPageDown;
        return true;
    case QAbstractSlider::SliderMove:
        code = scTrack;
        return true;
    case QAbstractSlider::SliderToMinimum:
        code = scTop;
        return true;
    case QAbstractSlider::SliderToMaximum:
        code = scBottom;
        return true;
    default:
        return false;
    }
}

}  // namespace

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    setSingleStep(1);
    setPageStep(1);
    setTracking(true);
    // Like the designer's scroll bar, it is a tab stop and takes the focus when clicked.
    setFocusPolicy(Qt::StrongFocus);
    // Qt reports each user action before it moves the value, with the new
    // position already in sliderPosition(); the value change that follows is
    // the user's own and fires OnChange.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { HandleAction(action); });
    connect(this, &QAbstractSlider::sliderPressed, this, [this] { actionSincePress_ = true; });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { HandleRelease(); });
    connect(this, &QAbstractSlider::valueChanged, this, [this] { FireGuarded(OnChange, this); });
}

void TScrollBar::SetRange(int min, int max)
{
    const QSignalBlocker quiet(this);
    setRange(min, max);
}

void TScrollBar::SetPosition(int position)
{
    position = std::clamp(position, minimum(), maximum());
    if (position == value())
        return;
    {
        const QSignalBlocker quiet(this);
        setValue(position);
    }
    if (OnChange)
        OnChange(this);
}

void TScrollBar::HandleAction(int action)
{
    TScrollCode code;
    if (applyingScroll_ || !CodeOfAction(action, code))
        return;
    actionSincePress_ = true;
    int position = sliderPosition();
    if (OnScroll)
        RunGuarded([&] { OnScroll(this, code, position); });
    applyingScroll_ = true;
    setSliderPosition(std::clamp(position, minimum(), maximum()));
    applyingScroll_ = false;
}

void TScrollBar::HandleRelease() { Scroll(scPosition, sliderPosition()); }

void TScrollBar::Scroll(TScrollCode code, int position)
{
    if (OnScroll)
        RunGuarded([&] { OnScroll(this, code, position); });
    RunGuarded([&] { SetPosition(position); });
}

void TScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !actionSincePress_)
        return;
    actionSincePress_ = false;
    Scroll(scEndScroll, value());
}

void TScrollBar::wheelEvent(QWheelEvent* event)
{
    // Left to the parents, which take no wheel input either.
    event->ignore();
}

}  // namespace torvane::ui::controls
