#pragma once
// A motion panel rig: the real window on temporary port-map and settings
// folders, a virtual servo line (servo ID 1 at 115200) linked into that port
// map and opened by the window, and servo ID 1 selected in the ID box.
// Dialogs are answered at once and recorded. What went over the line is read
// back from the line's trace.

#include <chrono>
#include <memory>
#include <vector>

#include "sim/ServoLine.h"
#include "WindowTestSupport.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui::test {

struct RigOptions {
    bool wireDelay = false;  // take the wire time of every byte, as a real line does
    std::chrono::microseconds answerDelay{200};  // from the last echo byte to the answer
};

class MotionRig {
public:
    explicit MotionRig(RigOptions options = {});
    ~MotionRig();

    TForm1& form() { return *form_; }
    sim::ServoLine& line() { return *line_; }
    AnsweringDialogs& dialogs() { return sandbox_.dialogs; }

    // The targets of the position frames the servo received, in order.
    std::vector<int> SentTargets() const;
    // The positions the servo answered to position frames, in order.
    std::vector<int> AnsweredPositions() const;
    // Count of frames of any kind the servo received.
    std::size_t FramesReceived() const;

private:
    Sandbox sandbox_;
    std::unique_ptr<sim::ServoLine> line_;
    std::unique_ptr<TForm1> form_;
};

// Position frames are C H L with C = 0x80 | ID.
bool IsPositionFrame(const sim::Bytes& frame);

}  // namespace torvane::ui::test
