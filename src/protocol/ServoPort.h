#pragma once
// What the servo protocol needs of a serial port, and nothing more.
//
// Thread rules: every call comes from the thread that runs the protocol (the
// main thread in the program). Read may keep that thread's event loop running
// while it waits, so other handlers can run in the middle of a call.
// Time-outs: Read waits until `count` bytes have arrived or the port's receive
// time-out has passed since the read began, whichever is first.
// Ownership: the implementation owns the port; the protocol only borrows it.
#include <string>

namespace torvane::protocol {

class ServoPort {
public:
    virtual ~ServoPort() = default;

    // Reprograms an open port at once; a closed port remembers the rate for its
    // next opening. A rate the driver refuses raises the port's own error.
    virtual void SetBitRate(int bitsPerSecond) = 0;

    // Discards all input the driver holds.
    virtual void PurgeReceive() = 0;

    // Queues the bytes for sending and returns at once; a closed port sends nothing.
    virtual void WriteString(const std::string& bytes) = 0;

    // Reads up to `count` bytes into `buffer`; returns how many arrived before
    // the receive time-out, or -1 at once when the port is closed, and -1 when
    // it is closed during the wait or the read fails.
    virtual int Read(char* buffer, int count) = 0;
};

}  // namespace torvane::protocol
