// The identification panel: detection from the ID box, ID and rate writes,
// version read. The rate write passes the block write guard of PROGRAM.
// A servo chosen from outside (the scan tool) is read as a detected one is.
#include <optional>

#include "servo/Frames.h"
#include "servo/ParameterTable.h"
#include "servo/RateTable.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
session::ReadOutcome TForm1::DetectAndReadAll()
{
    // Each box changes as soon as its step has learnt its value: the rate and
    // ID before the block is read, the version and parameters before the
    // live values. What came before a failing step stays shown.
    session::StepListener steps = ShowingReadSteps(VersionEdit::Filled);
    steps.servoFound = [this](const servo::ProbeAnswer& found) {
        CommRate->SetItemIndex(static_cast<int>(found.rateIndex));
        IdNumber->SetItemIndex(found.id + 1);
    };
    const session::Detection found =
            gate_->Run([&](session::ServoSession& session) { return session.Detect(SelectedBitRate(), steps); });
    return found.reading.outcome;
}

void TForm1::ReportIdRead(session::ReadOutcome outcome)
{
    if (outcome == session::ReadOutcome::Failed) {
        SetStatus(QStringLiteral("ID>READ NG"));
        return;
    }
    SetStatus(QStringLiteral("ID>READ OK"));
    if (outcome == session::ReadOutcome::ReadSlave)
        Dialogs().ShowMessage(this, tr("スレーブなので、ストレッチ・スピード・ポジションは読み取っていません"));
}

void TForm1::IdNumberCloseUp(TObject* Sender)
{
    static_cast<void>(Sender);
    Free->SetChecked(false);
    if (IdNumber->ItemIndex() != 0)
        return;
    ReportIdRead(DetectAndReadAll());
}

void TForm1::ChooseServo(int id, int bitRate)
{
    const std::optional<std::size_t> rateIndex = servo::RateIndexOf(bitRate);
    if (id < 0 || id > servo::kHighestId || !rateIndex)
        return;
    Free->SetChecked(false);
    CommRate->SetItemIndex(static_cast<int>(*rateIndex));
    IdNumber->SetItemIndex(id + 1);
    const session::ServoReading reading = gate_->Run([this](session::ServoSession& session) {
        return session.ReadAll(SelectedServo(), ShowingReadSteps(VersionEdit::Filled));
    });
    ReportIdRead(reading.outcome);
}

void TForm1::WRID_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    Free->SetChecked(false);
    // No ID check: "what number" writes ID 31's command byte, 0xFF.
    const int newId = IdNumber->ItemIndex() - 1;
    const servo::Result<int> written =
            gate_->Run([&](session::ServoSession& session) { return session.WriteId(SelectedBitRate(), newId); });
    if (written.ok()) {
        SetStatus(QStringLiteral("ID>WRITE OK"));
        return;
    }
    IdNumber->SetItemIndex(0);
    SetStatus(QStringLiteral("ID>WRITE NG"));
}

void TForm1::RATE_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    Free->SetChecked(false);
    // A servo that is not found leaves the title as the last transaction left it.
    const servo::Result<servo::ProbeAnswer> probe =
            gate_->Run([this](session::ServoSession& session) { return session.Probe(SelectedBitRate()); });
    if (!probe.ok())
        return;
    IdNumber->SetItemIndex(probe.value.id + 1);
    // The servo at the rate it answered at; the new rate is the rate box's.
    const session::BlockWrite write = gate_->Run([&](session::ServoSession& session) {
        return session.WriteRate({probe.value.id, probe.value.bitRate}, SelectedBitRate());
    });
    SetStatus(Written(write) ? QStringLiteral("RATE>WRITE OK") : QStringLiteral("RATE>WRITE NG"));
}

void TForm1::VER_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    if (!RequireServoId())
        return;
    const servo::Result<servo::ParameterBlock> block =
            gate_->Run([this](session::ServoSession& session) { return session.ReadBlock(SelectedServo()); });
    if (block.ok()) {
        VER_E->SetText(QString::number(servo::VersionOf(block.value)));
        SetStatus(QStringLiteral("VER>READ OK"));
        return;
    }
    VER_E->SetText(QString());
    SetStatus(QStringLiteral("VER>READ NG"));
}

}  // namespace torvane::ui
