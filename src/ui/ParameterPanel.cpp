// The parameter panel's READ and PROGRAM buttons and the write refusal.
#include "ui/Torvane15_u.h"

namespace torvane::ui {

void TForm1::READ_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::PROGRAM_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::ShowWriteRefusal()
{
}

}  // namespace torvane::ui
