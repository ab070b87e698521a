// The parameter block on the window's controls: decode into the sliders, radio
// pairs and the offset's Tag; encode the sliders' positions back; the write
// guard. The values themselves come from the protocol's pure functions.
#include "protocol/ParameterBlock.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
namespace {

void SelectPair(bool on, controls::TRadioButton* onButton, controls::TRadioButton* offButton)
{
    (on ? onButton : offButton)->SetChecked(true);
}

}  // namespace

void TForm1::DecodeBlock(const std::string& Block)
{
    const auto block = protocol::ParameterBlock::FromBytes(Block);
    if (!block)
        return;
    const protocol::BlockValues values = protocol::DecodeBlock(*block);
    // The sliders bring each value into their range.
    STR1->SetPosition(values.stretch);
    SPD1->SetPosition(values.speed);
    PUNCH->SetPosition(values.punch);
    DBAND->SetPosition(values.deadBand);
    DUMP->SetPosition(values.damping);
    SAF->SetPosition(values.protection);
    SelectPair(values.reverse, RCV_ON, RCV_OFF);
    SelectPair(values.rotationMode, KRKR_ON, KRKR_OFF);
    SelectPair(values.slave, SLAVE_ON, SLAVE_OFF);
    UPLIM->SetPosition(values.upperLimit);
    LWLIM->SetPosition(values.lowerLimit);
    TMP->SetPosition(values.temperature);
    CUR->SetPosition(values.current);
    OFFSET_E->Tag = values.offset;
    RefreshParameterEdits();
}

void TForm1::EncodeBlock(std::string& Block)
{
    auto block = protocol::ParameterBlock::FromBytes(Block);
    if (!block)
        return;
    protocol::BlockValues values;
    values.stretch = STR1->Position();
    values.speed = SPD1->Position();
    values.punch = PUNCH->Position();
    values.deadBand = DBAND->Position();
    values.damping = DUMP->Position();
    values.protection = SAF->Position();
    values.reverse = RCV_ON->Checked();
    values.rotationMode = KRKR_ON->Checked();
    values.slave = SLAVE_ON->Checked();
    values.upperLimit = UPLIM->Position();
    values.lowerLimit = LWLIM->Position();
    values.temperature = TMP->Position();
    values.current = CUR->Position();
    protocol::EncodeBlock(*block, values);
    Block = block->ToBytes();
}

bool TForm1::IsBlockWritable(const std::string& Block)
{
    const auto block = protocol::ParameterBlock::FromBytes(Block);
    return block && protocol::IsBlockWritable(*block);
}

}  // namespace torvane::ui
