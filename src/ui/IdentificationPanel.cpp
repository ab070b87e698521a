// The identification panel: detection from the ID box, ID and rate writes,
// version read. The rate write passes the block write guard of PROGRAM.
#include "protocol/ParameterBlock.h"
#include "protocol/RateTable.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
namespace {

constexpr int kIdMask = 0x1F;
constexpr std::size_t kIdAnswerByte = 4;

int IdOfReply(const std::string& reply)
{
    return static_cast<unsigned char>(reply[kIdAnswerByte]) & kIdMask;
}

QString VersionText(const std::string& block)
{
    const auto parsed = protocol::ParameterBlock::FromBytes(block);
    return parsed ? QString::number(protocol::VersionOf(*parsed)) : QString();
}

}  // namespace

int TForm1::DetectAndReadAll()
{
    std::string reply;
    const int rateIndex = ProbeBitRate(reply);
    if (rateIndex < 0)
        return 0;
    CommRate->SetItemIndex(rateIndex);
    IdNumber->SetItemIndex(IdOfReply(reply) + 1);

    std::string block;
    if (!ReadParameterBlock(block))
        return 0;
    VER_E->SetText(VersionText(block));
    DecodeBlock(block);
    if (!SLAVE_OFF->Checked())
        return 2;
    return ReadLiveValues() ? 1 : 0;
}

bool TForm1::ReadLiveValues()
{
    // The free request answers with the position the servo holds.
    int position = 0;
    if (!SendPosition(position))
        return false;
    Move->SetPosition(position / 10);
    int stretch = 0;
    if (!ReadStretch(stretch))
        return false;
    Stretch->SetPosition(stretch);
    int speed = 0;
    if (!ReadSpeed(speed))
        return false;
    Speed->SetPosition(speed);
    return true;
}

void TForm1::IdNumberCloseUp(TObject* Sender)
{
    static_cast<void>(Sender);
    Free->SetChecked(false);
    if (IdNumber->ItemIndex() != 0)
        return;
    const int result = DetectAndReadAll();
    if (result == 0) {
        SetStatus(QStringLiteral("ID>READ NG"));
        return;
    }
    SetStatus(QStringLiteral("ID>READ OK"));
    if (result == 2)
        Dialogs().ShowMessage(
            this, QString::fromUtf8("スレーブなので、ストレッチ・スピード・ポジションは読み取っていません"));
}

void TForm1::WRID_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    Free->SetChecked(false);
    ApplyBitRate(CommRate->ItemIndex());
    std::string reply;
    // The servo answers with the command byte it took, which carries the new ID.
    if (WriteServoId(reply) && reply[0] == reply[kIdAnswerByte]) {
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
    std::string reply;
    if (ProbeBitRate(reply) < 0)
        return;
    IdNumber->SetItemIndex(IdOfReply(reply) + 1);

    std::string block;
    if (!ReadParameterBlock(block)) {
        SetStatus(QStringLiteral("RATE>WRITE NG"));
        return;
    }
    // A garbled block is refused as PROGRAM refuses it: the servo keeps its settings.
    if (!IsBlockWritable(block)) {
        ShowWriteRefusal();
        SetStatus(QStringLiteral("RATE>WRITE NG"));
        return;
    }
    auto parsed = protocol::ParameterBlock::FromBytes(block);
    const int rateIndex = CommRate->ItemIndex();
    if (!parsed || !protocol::IsValidRateIndex(rateIndex)) {
        SetStatus(QStringLiteral("RATE>WRITE NG"));
        return;
    }
    protocol::SetRateCode(*parsed, protocol::kRateTable[static_cast<std::size_t>(rateIndex)].rateCode);
    block = parsed->ToBytes();
    SetStatus(WriteParameterBlock(block) ? QStringLiteral("RATE>WRITE OK") : QStringLiteral("RATE>WRITE NG"));
}

void TForm1::VER_BTNClick(TObject* Sender)
{
    static_cast<void>(Sender);
    if (!RequireServoId())
        return;
    ApplyBitRate(CommRate->ItemIndex());
    std::string block;
    if (ReadParameterBlock(block)) {
        VER_E->SetText(VersionText(block));
        SetStatus(QStringLiteral("VER>READ OK"));
        return;
    }
    VER_E->SetText(QString());
    SetStatus(QStringLiteral("VER>READ NG"));
}

}  // namespace torvane::ui
