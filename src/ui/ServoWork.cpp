// What the servo handlers share: the servo the boxes select, the line's rate,
// and showing what a reading or a block write brought.
#include <QString>

#include "comm/CommX.h"
#include "servo/ParameterTable.h"
#include "servo/RateTable.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {

session::ServoAddress TForm1::SelectedServo() const
{
    // Item 0 ("what number") gives -1, whose command byte is 0xFF.
    return {IdNumber->ItemIndex() - 1, SelectedBitRate()};
}

int TForm1::SelectedBitRate() const
{
    const int index = CommRate->ItemIndex();
    if (index < 0 || index >= static_cast<int>(servo::kRateTable.size()))
        return CommX1->BitRate();
    return servo::kRateTable[static_cast<std::size_t>(index)].bitsPerSecond;
}

void TForm1::SetLineRate(int bitRate)
{
    gate_->Run([bitRate](session::ServoSession& session) { return session.Line().SetBitRate(bitRate); });
}

void TForm1::DecodeBlock(const servo::ParameterBlock& Block)
{
    const servo::ParameterValues values = servo::DecodeBlock(Block);
    // The sliders bring each value into their range; the offset is taken as it comes.
    parameterControls_->Show(values);
    OFFSET_E->Tag = *values.Get(servo::ParameterNamed("offset"));
    RefreshParameterEdits();
}

void TForm1::ShowLiveValues(const session::LiveValues& live)
{
    if (live.position)
        Move->SetPosition(*live.position / 10);
    if (live.stretch)
        Stretch->SetPosition(*live.stretch);
    if (live.speed)
        Speed->SetPosition(*live.speed);
}

session::StepListener TForm1::ShowingReadSteps(VersionEdit version)
{
    session::StepListener steps;
    steps.blockRead = [this, version](const servo::ParameterBlock& block) {
        if (version == VersionEdit::Filled)
            VER_E->SetText(QString::number(servo::VersionOf(block)));
        DecodeBlock(block);
    };
    steps.liveRead = [this](const session::LiveValues& live) { ShowLiveValues(live); };
    return steps;
}

bool TForm1::Written(const session::BlockWrite& write)
{
    if (write.outcome == session::WriteOutcome::NotWritable)
        ShowWriteRefusal();
    return write.outcome == session::WriteOutcome::Done;
}

void TForm1::ShowOffset(int offset)
{
    OFFSET_E->Tag = offset;
    OFFSET_E->SetText(QString::number(offset));
}

}  // namespace torvane::ui
