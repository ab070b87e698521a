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
    // Each value shows as soon as it is read, so what came before a failing
    // step is shown all the same; a slave's live values are left unread.
    const session::ServoReading reading = gate_->Run([this](session::ServoSession& session) {
        return session.ReadAll(SelectedServo(), ShowingReadSteps(VersionEdit::LeftAlone));
    });
    SetStatus(reading.outcome != session::ReadOutcome::Failed ? QStringLiteral("Vesk>READ OK")
                                                              : QStringLiteral("Vesk>READ NG"));
}

void TForm1::PROGRAM_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    Panel1->setFocus();
    Free->SetChecked(false);
    if (!RequireServoId())
        return;
    const servo::ParameterValues values = parameterControls_->Values();
    const session::BlockWrite write =
            gate_->Run([&](session::ServoSession& session) { return session.Program(SelectedServo(), values); });
    SetStatus(Written(write) ? QStringLiteral("Vesk>WRITE OK") : QStringLiteral("Vesk>WRITE NG"));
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
