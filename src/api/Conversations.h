#pragma once
// A program's conversation with the person (torvane/Conversation.hpp) as the
// robot layer's set-up and calibration by hand talk through it.
#include "robot/CalibrateByHand.h"
#include "robot/Conversation.h"
#include "torvane/Conversation.hpp"

namespace torvane::api {

class SetupConversation : public robot::Conversation {
public:
    explicit SetupConversation(torvane::Conversation& person) : person_(person) {}

    void Tell(const std::string& line) override { person_.Tell(line); }
    robot::Reply AwaitEnter(const std::string& prompt) override;

private:
    torvane::Conversation& person_;
};

class HandConversation : public robot::CalibrationConversation {
public:
    explicit HandConversation(torvane::CalibrationConversation& person) : person_(person) {}

    void Tell(const std::string& line) override { person_.Tell(line); }
    robot::Reply AwaitEnter(const std::string& prompt) override;
    std::optional<robot::Reply> EnterCame() override;
    void ShowRanges(const std::vector<robot::RangeRow>& rows) override;

private:
    torvane::CalibrationConversation& person_;
};

RangeRow PublicRow(const robot::RangeRow& row);

}  // namespace torvane::api
