// The parameter panel's READ and PROGRAM buttons, and the write refusal that
// every block write (PROGRAM, RATE, the offset) shows for a block failing the guard.
#include <memory>

#include "ui/Torvane15_u.h"
#include "ui/keikoku_u.h"

namespace torvane::ui {

void TForm1::READ_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    // Speed buttons take no focus: this makes an edit still holding a typed
    // value run its exit handler, so the value reaches its slider first.
    Panel1->setFocus();
    Free->SetChecked(false);
    if (!RequireServoId())
        return;
    ApplyBitRate(CommRate->ItemIndex());
    std::string block;
    if (!ReadParameterBlock(block)) {
        SetStatus(QStringLiteral("Vesk>READ NG"));
        return;
    }
    DecodeBlock(block);
    // A slave's live values are left unread.
    const bool read = !SLAVE_OFF->Checked() || ReadLiveValues();
    SetStatus(read ? QStringLiteral("Vesk>READ OK") : QStringLiteral("Vesk>READ NG"));
}

void TForm1::PROGRAM_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    Panel1->setFocus();
    Free->SetChecked(false);
    if (!RequireServoId())
        return;
    ApplyBitRate(CommRate->ItemIndex());
    const QString failed = QStringLiteral("Vesk>WRITE NG");
    std::string block;
    if (!ReadParameterBlock(block)) {
        SetStatus(failed);
        return;
    }
    if (!IsBlockWritable(block)) {
        ShowWriteRefusal();
        SetStatus(failed);
        return;
    }
    EncodeBlock(block);
    SetStatus(WriteParameterBlock(block) ? QStringLiteral("Vesk>WRITE OK") : failed);
}

void TForm1::ShowWriteRefusal()
{
    // A new dialog for every refusal, gone (and TitleForm cleared) on every way out.
    auto dialog = std::make_unique<TTitleForm>();
    TitleForm = dialog.get();
    struct ClearGlobal {
        ~ClearGlobal() { TitleForm = nullptr; }
    } clearGlobal;
    Dialogs().ExecModal(*dialog);
}

}  // namespace torvane::ui
