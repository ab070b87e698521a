// The neutral offset: stepping with the arrow buttons and typing a value.
#include "ui/Torvane15_u.h"

namespace torvane::ui {

void TForm1::OFFSET_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::OFFSET_EKeyPress(TObject* Sender, char& Key)
{
    static_cast<void>(Sender);
    static_cast<void>(Key);
}

void TForm1::OFFSET_EExit(TObject* Sender)
{
    static_cast<void>(Sender);
}

}  // namespace torvane::ui
