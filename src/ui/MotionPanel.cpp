// The motion panel: position, angle, free mode with the follow timer, live
// stretch and speed.
#include "ui/Torvane15_u.h"

namespace torvane::ui {

void TForm1::MoveChange(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::MoveScrollScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    static_cast<void>(ScrollCode);
    static_cast<void>(ScrollPos);
}

void TForm1::Move_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Key);
    static_cast<void>(Shift);
}

void TForm1::Move_EExit(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::AGL_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Key);
    static_cast<void>(Shift);
}

void TForm1::AGL_EExit(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::AGL_EEnter(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::FreeClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::TchTimer(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::StretchChange(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::StretchScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    static_cast<void>(ScrollCode);
    static_cast<void>(ScrollPos);
}

void TForm1::Stretch_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Key);
    static_cast<void>(Shift);
}

void TForm1::SpeedChange(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::SpeedScroll(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)
{
    static_cast<void>(Sender);
    static_cast<void>(ScrollCode);
    static_cast<void>(ScrollPos);
}

void TForm1::Speed_EKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    static_cast<void>(Sender);
    static_cast<void>(Key);
    static_cast<void>(Shift);
}

}  // namespace torvane::ui
