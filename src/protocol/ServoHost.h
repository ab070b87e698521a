#pragma once
// What the servo protocol needs of the window that carries it: the two
// selections it reads and the caption it writes while a transaction runs.
//
// Thread rules: called only from the thread that runs the protocol.
// Ownership: the protocol borrows the host; the host outlives it.
#include <string>

namespace torvane::protocol {

class ServoHost {
public:
    virtual ~ServoHost() = default;

    // Selected item of the ID box: 0 is "what number", 1..32 are IDs 0..31.
    virtual int IdBoxIndex() const = 0;

    // Selected item of the rate box: the rate index 0..2.
    virtual int RateBoxIndex() const = 0;

    virtual void SetCaption(const std::string& caption) = 0;
};

}  // namespace torvane::protocol
