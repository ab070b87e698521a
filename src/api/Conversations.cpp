/*
 * Carries a set-up or calibration talk between the robot layer and the program's own conversation
 * object, turning replies one way and range rows the other.
 */
#include "Conversations.h"

namespace torvane::api {
namespace {

// Whatever is not Enter becomes InputEnded, so a further Reply value would read as the end of
// input.
robot::Reply CoreReply(Reply reply) { return reply == Reply::Enter ? robot::Reply::Enter : robot::Reply::InputEnded; }

}  // namespace

RangeRow PublicRow(const robot::RangeRow& row)
{
    return {row.joint, row.position, row.degrees, row.low, row.high, row.lowDegrees, row.highDegrees};
}

robot::Reply SetupConversation::AwaitEnter(const std::string& prompt) { return CoreReply(person_.AwaitEnter(prompt)); }

robot::Reply HandConversation::AwaitEnter(const std::string& prompt) { return CoreReply(person_.AwaitEnter(prompt)); }

std::optional<robot::Reply> HandConversation::EnterCame()
{
    const std::optional<Reply> reply = person_.EnterCame();
    // An empty optional stays empty, kept apart from InputEnded.
    return reply ? std::optional(CoreReply(*reply)) : std::nullopt;
}

void HandConversation::ShowRanges(const std::vector<robot::RangeRow>& rows)
{
    std::vector<RangeRow> shown;
    for (const robot::RangeRow& row : rows)
        shown.push_back(PublicRow(row));
    person_.ShowRanges(shown);
}

}  // namespace torvane::api
