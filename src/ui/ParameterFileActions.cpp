// Loading and saving the parameter controls as ".SVB" files.
#include "ui/Torvane15_u.h"

namespace torvane::ui {

void TForm1::OpenBtnClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

void TForm1::SaveBtnClick(TObject* Sender)
{
    static_cast<void>(Sender);
}

}  // namespace torvane::ui
