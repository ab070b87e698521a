#pragma once
// The person a robot's set-up, calibration and pose talk with: lines and
// prompts on stderr, Enter read from standard input (a line, so a script can
// drive it through a pipe), the live table of a range being recorded drawn
// in place on a terminal, else a line whenever a joint's range grows (with
// --json, as JSON lines on stdout).
//
// Ctrl+C while a prompt waits answers it as Enter: the library asks its stop
// request after every reply, before it acts on it, so nothing more is sent.
// Standard input ending is Reply::InputEnded.
// Threads: the main thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Output.h"
#include "torvane/Conversation.hpp"

namespace torvane::cli {

class PersonOnTerminal : public torvane::CalibrationConversation {
public:
    explicit PersonOnTerminal(Output& output);

    void Tell(const std::string& line) override;
    torvane::Reply AwaitEnter(const std::string& prompt) override;
    std::optional<torvane::Reply> EnterCame() override;
    void ShowRanges(const std::vector<torvane::RangeRow>& rows) override;

    // Whether standard input and stderr are a terminal: a person is there.
    static bool PersonThere();

private:
    // A reply waiting on standard input, within `waitMs` (0: none).
    std::optional<torvane::Reply> NextReply(int waitMs);
    void EndTable();

    Output& output_;
    bool table_;  // the table is drawn in place
    std::string pending_;  // what came on standard input after the last newline
    bool inputEnded_ = false;
    std::size_t tableRows_ = 0;  // the rows drawn last, to draw over
    std::map<std::string, std::pair<int, int>> shownRanges_;  // joint -> low, high as last shown
};

}  // namespace torvane::cli
