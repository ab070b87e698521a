// The identification panel: detection from the ID box, ID and rate writes,
// version read.
#include "ui/Torvane15_u.h"

namespace torvane::ui {

void TForm1::IdNumberCloseUp(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::WRID_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::RATE_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::VER_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

int TForm1::DetectAndReadAll()
{
    return 0;
}

}  // namespace torvane::ui
