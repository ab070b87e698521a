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
#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdint>

#include "files/IntegerText.h"
#include "ui/Angles.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
namespace {

constexpr Word kEnterKey = 13;
// The position frame carries two 7-bit bytes; 0 is the free request.
constexpr std::int64_t kLargestPositionTarget = 16383;
constexpr int kFreeRequest = 0;
// The position slider shows servo units divided by this.
constexpr int kUnitsPerSliderStep = 10;
// What the live stretch and speed edits send at least and at most.
constexpr int kLowestLiveValue = 1;
constexpr int kHighestLiveValue = 127;

const QString kDegree = QString::fromUtf8("°");

int ParseOr(const QString& text, int fallback)
{
    return files::ParseIntegerText(text.toStdString(), fallback);
}

bool FitsPositionFrame(std::int64_t target)
{
    return target >= 0 && target <= kLargestPositionTarget;
}

// Runs every window message that is waiting, then returns: scroll steps
// already queued arrive now and meet the Busy flag.
void ProcessMessages()
{
    QCoreApplication::processEvents();
}

// Sets Busy for the life of a drag's work; clears it on every way out, also
// when the port raises its bit-rate error.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

// Stretch and speed drags: only thumb-tracking steps send; the free mode ends
// even when no ID is selected. `send` sets the bit rate and writes the value.
template <class Send>
void DragLiveValue(TForm1& form, controls::TScrollBar& slider, TScrollCode code, int& position, Send send)
{
    form.Free->SetChecked(false);
    if (!form.RequireServoId()) {
        position = slider.Position();
        return;
    }
    if (code != controls::scTrack)
        return;
    if (form.Busy) {
        position = slider.Position();
        ProcessMessages();
        return;
    }
    const BusyScope busy(form.Busy);
    ProcessMessages();
    slider.SetPosition(position);
    send(static_cast<std::uint8_t>(slider.Position()));
}

// Enter in the stretch or speed edit: sends at least 1, at most 127; the free
// mode stays on.
template <class Send>
void EnterLiveValue(controls::TEdit& edit, controls::TScrollBar& slider, Send send)
{
    const int value = std::clamp(ParseOr(edit.Text(), slider.Position()), kLowestLiveValue, kHighestLiveValue);
    slider.SetPosition(value);
    send(static_cast<std::uint8_t>(value));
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
    if (Busy) {
        ScrollPos = Move->Position();
        ProcessMessages();
        return;
    }
    const BusyScope busy(Busy);
    ProcessMessages();
    Move->SetPosition(ScrollPos);
    ApplyBitRate(CommRate->ItemIndex());
    int target = ScrollPos * kUnitsPerSliderStep;
    SendPosition(target);
}

void TForm1::Move_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Shift);
    if (Key != kEnterKey)
        return;
    Free->SetChecked(false);
    ApplyBitRate(CommRate->ItemIndex());
    int target = ParseOr(Move_E->Text(), Move->Position() * kUnitsPerSliderStep);
    if (!FitsPositionFrame(target))
        return;
    Move->SetPosition(target / kUnitsPerSliderStep);
    SendPosition(target);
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
    if (Key != kEnterKey)
        return;
    Free->SetChecked(false);
    ApplyBitRate(CommRate->ItemIndex());
    const int angle = ParseOr(AGL_E->Text(), AngleOfSliderPosition(Move->Position()));
    const int sliderPosition = SliderPositionOfAngle(angle);
    // From the unclamped slider position: 136 degrees goes out as 11530.
    const std::int64_t target = std::int64_t{sliderPosition} * kUnitsPerSliderStep;
    if (!FitsPositionFrame(target))
        return;
    Move->SetPosition(sliderPosition);
    int value = static_cast<int>(target);
    SendPosition(value);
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
    if (Free->Checked())
        ApplyBitRate(CommRate->ItemIndex());
}

void TForm1::TchTimer(TObject* Sender)
{
    static_cast<void>(Sender);
    // A tick that falls due while another transaction waits for its answer
    // does nothing; the next one comes 100 ms later.
    if (InTransaction())
        return;
    int position = kFreeRequest;
    if (SendPosition(position))
        Move->SetPosition(position / kUnitsPerSliderStep);
}

void TForm1::StretchChange(TObject* Sender)
{
    static_cast<void>(Sender);
    Stretch_E->SetText(QString::number(Stretch->Position()));
}

void TForm1::StretchScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    DragLiveValue(*this, *Stretch, ScrollCode, ScrollPos, [this](std::uint8_t value) {
        ApplyBitRate(CommRate->ItemIndex());
        WriteStretch(value);
    });
}

void TForm1::Stretch_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Shift);
    if (Key == kEnterKey)
        EnterLiveValue(*Stretch_E, *Stretch, [this](std::uint8_t value) {
            ApplyBitRate(CommRate->ItemIndex());
            WriteStretch(value);
        });
}

void TForm1::SpeedChange(TObject* Sender)
{
    static_cast<void>(Sender);
    Speed_E->SetText(QString::number(Speed->Position()));
}

void TForm1::SpeedScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    DragLiveValue(*this, *Speed, ScrollCode, ScrollPos, [this](std::uint8_t value) {
        ApplyBitRate(CommRate->ItemIndex());
        WriteSpeed(value);
    });
}

void TForm1::Speed_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Shift);
    if (Key == kEnterKey)
        EnterLiveValue(*Speed_E, *Speed, [this](std::uint8_t value) {
            ApplyBitRate(CommRate->ItemIndex());
            WriteSpeed(value);
        });
}

}  // namespace torvane::ui
