#pragma once
// How the robot's set-up and its hand calibration talk to the person doing
// them, line by line: a front end implements it (the command line on
// standard input and standard error, a test with a script). What the
// operations say is already worded; a front end only shows it.
//
// The stop request (Ctrl+C) is separate: the operations ask it after every
// reply, before they act on the reply, so a conversation interrupted by the
// stop may return either reply.
//
// Threads: called on the operation's thread only, never while it holds a
// line. Time-outs: none; AwaitEnter waits as long as the person takes.
#include <string>

namespace torvane::robot {

enum class Reply {
    Enter,
    InputEnded,  // no Enter can come any more (standard input closed)
};

class Conversation {
public:
    virtual ~Conversation() = default;

    // One line for the person: a step done, what was found, why it asks again.
    virtual void Tell(const std::string& line) = 0;
    // Shows `prompt` ("Connect the servo for left_knee to line legs (COM9)
    // and press Enter") and waits for Enter.
    virtual Reply AwaitEnter(const std::string& prompt) = 0;
};

}  // namespace torvane::robot
