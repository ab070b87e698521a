/*
 * Counts unanswered exchanges in a row for each ID, so that a missed answer or two is told apart
 * from a servo gone silent.
 */
#include "servo/Silence.h"

namespace torvane::servo {

bool IsMissedAnswer(Status status) { return status == Status::NoAnswer || status == Status::ShortAnswer; }

std::string DescribeTickFailure(Status status, int systemError)
{
    const std::string words = Describe(status, systemError);
    return IsMissedAnswer(status) ? words + " " + std::to_string(kSilentAfter) + " times in a row" : words;
}

SilenceWatch::Verdict SilenceWatch::Note(int id, Status status)
{
    if (status == Status::Ok) {
        inARow_[id] = 0;
        return Verdict::Answered;
    }
    // Other failures count at once, and neither end nor lengthen the row.
    if (!IsMissedAnswer(status))
        return Verdict::Failed;
    ++misses_[id];
    return ++inARow_[id] >= kSilentAfter ? Verdict::Failed : Verdict::Missed;
}

}  // namespace torvane::servo
