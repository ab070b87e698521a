// The neutral offset: stepping with the arrow buttons and typing a value. Each
// change reads the servo's block, puts the offset at its two positions and
// writes the block back; nothing else in the block changes. A block that fails
// the write guard is not written, with the same refusal as PROGRAM.
#include <chrono>
#include <thread>

#include "files/IntegerText.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
namespace {

constexpr std::chrono::milliseconds kFailurePause{200};

}  // namespace

void TForm1::OFFSET_BTNClick(TObject* Sender)
{
    if (!RequireServoId())
        return;
    const session::ServoAddress servo = SelectedServo();
    // A rate the device refuses ends the step before the window is disabled.
    SetLineRate(servo.bitRate);
    const servo::OffsetStep step = Sender == OFFSET_INC ? servo::OffsetStep::Up : servo::OffsetStep::Down;
    // Once read, the offset is stepped and shown before the block goes back,
    // and stays so even when the servo then does not take it.
    session::StepListener steps;
    steps.offsetStepped = [this](int offset) { ShowOffset(offset); };
    gate_->WithWindowDisabled(*this, [&] {
        const session::BlockWrite write = gate_->Run(
                [&](session::ServoSession& session) { return session.StepOffset(servo, OFFSET_E->Tag, step, steps); });
        if (Written(write)) {
            SetStatus(QStringLiteral("OFFSET>WRITE OK"));
            return;
        }
        if (write.outcome != session::WriteOutcome::NotWritable)
            std::this_thread::sleep_for(kFailurePause);
        SetStatus(QStringLiteral("OFFSET>WRITE NG"));
    });
}

void TForm1::OFFSET_EKeyPress(TObject* Sender, char& Key)
{
    static_cast<void>(Sender);
    if (!RequireServoId())
        return;
    const session::ServoAddress servo = SelectedServo();
    SetLineRate(servo.bitRate);
    if (Key != controls::kEnterCharacter)
        return;

    const int typed = files::ParseIntegerText(OFFSET_E->Text().toStdString(), OFFSET_E->Tag);
    const session::BlockWrite write =
            gate_->Run([&](session::ServoSession& session) { return session.WriteOffset(servo, typed); });
    if (!Written(write)) {
        SetStatus(QStringLiteral("NG"));
        return;
    }
    ShowOffset(*write.offset);
    SetStatus(QStringLiteral("OK"));
}

void TForm1::OFFSET_EExit(TObject* Sender)
{
    static_cast<void>(Sender);
    OFFSET_E->SetText(QString::number(OFFSET_E->Tag));
}

}  // namespace torvane::ui
