// TForm1's servo operations: each one is a call of the window's protocol link.
#include "ui/ServoOperations.h"

#include "ui/Torvane15_u.h"

namespace torvane::ui {

// Members are initialised in their declared order, so window_ and port_ are ready before protocol_
// receives the port adapter and this link as its host. Keep that order in the class.
ServoLink::ServoLink(TForm1& window, comm::TCommX& comm) : window_(window), port_(comm), protocol_(port_, *this)
{
}

// The raw index, not an id: item 0 is the placeholder, so index 1 stands for id 0.
int ServoLink::IdBoxIndex() const { return window_.IdNumber->ItemIndex(); }

int ServoLink::RateBoxIndex() const { return window_.CommRate->ItemIndex(); }

// The text becomes the whole caption; unlike SetStatus, nothing puts the base title in front of
// it.
void ServoLink::SetCaption(const std::string& caption) { window_.SetCaption(QString::fromStdString(caption)); }

protocol::ServoProtocol& TForm1::Servo()
{
    // Made on first use: CommX1 exists only once the controls are created.
    if (!servoLink_)
        servoLink_ = std::make_unique<ServoLink>(*this, *CommX1);
    // Each operation below reaches the protocol through here, so whichever runs first creates the
    // link, and all later ones share its transaction state.
    return servoLink_->Protocol();
}

bool TForm1::InTransaction() const
{
    // Asks without creating the link: before the first operation there is none, so none of its
    // transactions can be running.
    return servoLink_ && servoLink_->Protocol().InTransaction();
}

void TForm1::Transact(std::string& Frame, int ExpectedLength, std::string& Reply)
{
    Servo().Transact(Frame, ExpectedLength, Reply);
}

std::uint8_t TForm1::ServoCommandByte(std::uint8_t Base) { return Servo().ServoCommandByte(Base); }

void TForm1::ApplyBitRate(int RateIndex) { Servo().ApplyBitRate(RateIndex); }

int TForm1::ProbeBitRate(std::string& Reply) { return Servo().ProbeBitRate(Reply); }

bool TForm1::ReadServoId(std::string& Reply) { return Servo().ReadServoId(Reply); }

bool TForm1::WriteServoId(std::string& Reply) { return Servo().WriteServoId(Reply); }

bool TForm1::SendPosition(int& Value) { return Servo().SendPosition(Value); }

bool TForm1::ReadStretch(int& Value) { return Servo().ReadStretch(Value); }

bool TForm1::WriteStretch(std::uint8_t Value) { return Servo().WriteStretch(Value); }

bool TForm1::ReadSpeed(int& Value) { return Servo().ReadSpeed(Value); }

bool TForm1::WriteSpeed(std::uint8_t Value) { return Servo().WriteSpeed(Value); }

bool TForm1::ReadParameterBlock(std::string& Block) { return Servo().ReadParameterBlock(Block); }

bool TForm1::WriteParameterBlock(std::string& Block) { return Servo().WriteParameterBlock(Block); }

}  // namespace torvane::ui
