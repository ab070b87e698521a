#pragma once
// The window's link to the servo: the servo protocol over the window's serial
// component CommX1, with the window as the protocol's host (the ID box index,
// the rate box index and the caption that shows "[com]" while a transaction
// runs). TForm1's private servo operations (ServoOperations.cpp) delegate here.
//
// One transaction at a time: while a transaction waits, CommX1 lets the event
// loop run with user input excluded, so clicks and keys from the window system
// are held back by Qt and replayed when it ends (the port adapter wakes the
// dispatcher); timer ticks still run, and a transaction they request is refused
// by the protocol (InTransaction tells them beforehand).
//
// Thread rules: main thread only.
// Time-outs: each transaction waits at most CommX1's TimeOutReceive.
// Ownership: the window owns the link; the link borrows the window and CommX1,
// which outlive it.
#include "protocol/CommXPort.h"
#include "protocol/ServoHost.h"
#include "protocol/ServoProtocol.h"

namespace torvane::ui {

class TForm1;

class ServoLink final : public protocol::ServoHost {
public:
    ServoLink(TForm1& window, comm::TCommX& comm);
    ServoLink(const ServoLink&) = delete;
    ServoLink& operator=(const ServoLink&) = delete;

    protocol::ServoProtocol& Protocol() { return protocol_; }
    const protocol::ServoProtocol& Protocol() const { return protocol_; }

    int IdBoxIndex() const override;
    int RateBoxIndex() const override;
    void SetCaption(const std::string& caption) override;

private:
    TForm1& window_;
    protocol::CommXPort port_;
    protocol::ServoProtocol protocol_;
};

}  // namespace torvane::ui
