#pragma once
// The servo protocol's port over the serial component TCommX.
//
// Thread rules: the component's; everything on the thread that created it.
// Time-outs: Read waits at most the component's TimeOutReceive and runs the
// component's wait hook meanwhile (the window's keeps its event loop running).
// An ECommError from SetBitRate (a rate the driver refuses) passes through.
// Ownership: borrows the component, which must outlive the adapter.
#include "comm/CommX.h"
#include "protocol/ServoPort.h"

namespace torvane::protocol {

class CommXPort : public ServoPort {
public:
    explicit CommXPort(comm::TCommX& comm) : comm_(comm) {}

    void SetBitRate(int bitsPerSecond) override;
    void PurgeReceive() override;
    void WriteString(const std::string& bytes) override;
    int Read(char* buffer, int count) override;

private:
    comm::TCommX& comm_;
};

}  // namespace torvane::protocol
