// The motion panel: the position slider with its position and angle edits,
// the free mode with its follow timer, and the live stretch and speed.
//
// A typed position, or the position of a typed angle, that the position
// frame cannot carry (outside 0..16383) is refused: nothing is sent and the
// slider stays where it was, so the window never shows a target the servo did
// not get.
//
// The three drag handlers keep the Busy rule: a scroll step that arrives while
// another drag's work runs is dropped and its slider put back.
#include <QString>

#include <algorithm>
#include <cstdint>

#include "files/IntegerText.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "ui/Torvane15_u.h"
#include "ui/line/SliderDrag.h"

namespace torvane::ui {
namespace {

using servo::AngleOfSliderPosition;

using servo::SliderPositionOfAngle;

// The position slider shows servo units divided by this.
constexpr int kUnitsPerSliderStep = 10;
// What the live stretch and speed edits send at least and at most.
constexpr int kLowestLiveValue = 1;
constexpr int kHighestLiveValue = servo::kLargestLiveValue;

const QString kDegree = QString::fromUtf8("°");

int ParseOr(const QString& text, int fallback) { return files::ParseIntegerText(text.toStdString(), fallback); }

bool FitsPositionFrame(std::int64_t target) { return target >= servo::kFreeRequest && target <= servo::kLargestTarget; }

using LiveWrite = servo::Status (session::ServoSession::*)(session::ServoAddress, int);

// Stretch and speed drags: only thumb-tracking steps send; the free mode ends
// even when no ID is selected.
void DragLiveValue(TForm1& form, controls::TScrollBar& slider, TScrollCode code, int& position, LiveWrite write)
{
    form.Free->SetChecked(false);
    if (!form.RequireServoId()) {
        position = slider.Position();
        return;
    }
    if (code != controls::scTrack)
        return;
    const auto putBack = [&] { position = slider.Position(); };
    RunDragStep(form.Busy, putBack, [&] {
        slider.SetPosition(position);
        const int value = slider.Position();
        form.Gate().Run([&](session::ServoSession& session) { return (session.*write)(form.SelectedServo(), value); });
    });
}

// Enter in the stretch or speed edit: sends at least 1, at most 127, to the
// ID box's servo even when none is selected; the free mode stays on.
void EnterLiveValue(TForm1& form, controls::TEdit& edit, controls::TScrollBar& slider, LiveWrite write)
{
    const int value = std::clamp(ParseOr(edit.Text(), slider.Position()), kLowestLiveValue, kHighestLiveValue);
    slider.SetPosition(value);
    form.Gate().Run([&](session::ServoSession& session) { return (session.*write)(form.SelectedServo(), value); });
}

}  // namespace

void TForm1::MoveChange(TObject* Sender)
{
    static_cast<void>(Sender);
    Move_E->SetText(QString::number(Move->Position() * kUnitsPerSliderStep));
    AGL_E->SetText(QString::number(AngleOfSliderPosition(Move->Position())) + kDegree);
}

void TForm1::MoveScrollScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    if (!RequireServoId()) {
        ScrollPos = Move->Position();
        return;
    }
    Free->SetChecked(false);
    if (ScrollCode == controls::scEndScroll)
        return;
    const auto putBack = [&] { ScrollPos = Move->Position(); };
    RunDragStep(Busy, putBack, [&] {
        Move->SetPosition(ScrollPos);
        const int target = ScrollPos * kUnitsPerSliderStep;
        gate_->Run([&](session::ServoSession& session) { return session.Move(SelectedServo(), target); });
    });
}

void TForm1::Move_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Shift);
    if (Key != controls::kEnterKey)
        return;
    Free->SetChecked(false);
    // No ID check: "what number" sends with the command byte 0xFF.
    const session::ServoAddress servo = SelectedServo();
    const int target = ParseOr(Move_E->Text(), Move->Position() * kUnitsPerSliderStep);
    if (!FitsPositionFrame(target)) {
        SetLineRate(servo.bitRate);
        return;
    }
    Move->SetPosition(target / kUnitsPerSliderStep);
    gate_->Run([&](session::ServoSession& session) { return session.Move(servo, target); });
}

void TForm1::Move_EExit(TObject* Sender)
{
    static_cast<void>(Sender);
    Move_E->SetText(QString::number(Move->Position() * kUnitsPerSliderStep));
}

void TForm1::AGL_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Shift);
    if (Key != controls::kEnterKey)
        return;
    Free->SetChecked(false);
    const session::ServoAddress servo = SelectedServo();
    const int angle = ParseOr(AGL_E->Text(), AngleOfSliderPosition(Move->Position()));
    const int sliderPosition = SliderPositionOfAngle(angle);
    // From the unclamped slider position: 136 degrees goes out as 11530.
    const std::int64_t target = std::int64_t{sliderPosition} * kUnitsPerSliderStep;
    if (!FitsPositionFrame(target)) {
        SetLineRate(servo.bitRate);
        return;
    }
    Move->SetPosition(sliderPosition);
    gate_->Run([&](session::ServoSession& session) { return session.Move(servo, static_cast<int>(target)); });
}

void TForm1::AGL_EExit(TObject* Sender)
{
    static_cast<void>(Sender);
    AGL_E->SetText(QString::number(AngleOfSliderPosition(Move->Position())) + kDegree);
}

void TForm1::AGL_EEnter(TObject* Sender)
{
    static_cast<void>(Sender);
    AGL_E->SetText(QString::number(AngleOfSliderPosition(Move->Position())));
}

void TForm1::FreeClick(TObject* Sender)
{
    static_cast<void>(Sender);
    // Unchecking runs this handler once more, which stops the timer.
    if (!RequireServoId())
        Free->SetChecked(false);
    Tch->SetEnabled(Free->Checked());
    // The follow ticks ask at the line's present rate.
    if (Free->Checked())
        SetLineRate(SelectedBitRate());
}

void TForm1::TchTimer(TObject* Sender)
{
    static_cast<void>(Sender);
    // A tick that falls due while another operation runs does nothing; the
    // next one comes 100 ms later.
    const int id = IdNumber->ItemIndex() - 1;
    const auto position = gate_->Tick([id](session::ServoSession& session) { return session.FollowTick(id); });
    if (position && position->ok())
        Move->SetPosition(position->value / kUnitsPerSliderStep);
}

void TForm1::StretchChange(TObject* Sender)
{
    static_cast<void>(Sender);
    Stretch_E->SetText(QString::number(Stretch->Position()));
}

void TForm1::StretchScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    DragLiveValue(*this, *Stretch, ScrollCode, ScrollPos, &session::ServoSession::WriteStretch);
}

void TForm1::Stretch_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Shift);
    if (Key == controls::kEnterKey)
        EnterLiveValue(*this, *Stretch_E, *Stretch, &session::ServoSession::WriteStretch);
}

void TForm1::SpeedChange(TObject* Sender)
{
    static_cast<void>(Sender);
    Speed_E->SetText(QString::number(Speed->Position()));
}

void TForm1::SpeedScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    DragLiveValue(*this, *Speed, ScrollCode, ScrollPos, &session::ServoSession::WriteSpeed);
}

void TForm1::Speed_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Shift);
    if (Key == controls::kEnterKey)
        EnterLiveValue(*this, *Speed_E, *Speed, &session::ServoSession::WriteSpeed);
}

}  // namespace torvane::ui
