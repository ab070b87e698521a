#pragma once
// How a robot's set-up and its calibration by hand talk with the person
// doing them (Robot::Setup, Robot::Calibrate; Robot.hpp): a program
// implements a Conversation on its own terminal or window, a test with a
// script. Every line and prompt comes worded already ("Connect the servo for
// left_knee to line legs (COM9) and press Enter"); a program only shows it.
//
// The stop request (RobotOptions::stop, Robot::Close) is apart: it is asked
// after every reply, before the reply is acted on.
//
// Threads: called on the thread of the Robot's call, never while a line
// waits for an answer. Time-outs: none; AwaitEnter waits as long as the
// person takes.
#include <optional>
#include <string>
#include <vector>

namespace torvane {

enum class Reply {
    Enter,
    InputEnded,  // no Enter can come any more (standard input closed): the call ends, naming its step
};

class Conversation {
public:
    virtual ~Conversation() = default;

    // One line for the person: a step done, what was found, why it asks again.
    virtual void Tell(const std::string& line) = 0;
    // Shows `prompt` and waits for Enter.
    virtual Reply AwaitEnter(const std::string& prompt) = 0;
};

// One joint in the live table of a range being recorded (Robot::RecordRange,
// Robot::Calibrate).
struct RangeRow {
    std::string joint{};
    int position = 0;  // now, as the servo reported it
    double degrees = 0;  // now, from the zero the calibration works with
    int low = 0;  // the lowest and highest positions so far
    int high = 0;
    double lowDegrees = 0;  // the angles of low and high, lowDegrees below highDegrees
    double highDegrees = 0;
};

// A calibration by hand also shows the live table of the range step and ends
// that step when Enter comes, without waiting for it.
class CalibrationConversation : public Conversation {
public:
    // Whether Enter came, or input ended, since the last line told; empty
    // while neither did. Asked after every round of the range step (at most
    // every 20 ms): it must not wait.
    virtual std::optional<Reply> EnterCame() = 0;
    // The live table, given anew after every round, every joint recorded in
    // the robot file's order.
    virtual void ShowRanges(const std::vector<RangeRow>& rows) = 0;
};

}  // namespace torvane
