#pragma once
// When a servo that is sent a command on every tick (a play, a glide, a
// follow) counts as silent: kSilentAfter exchanges in a row that got no
// answer. One lost answer is no reason to end: the next tick resends the
// servo's target (or request) anyway, and a sound line loses one answer in
// many thousands. A servo that lost its power or its cable answers nothing
// at all, and is given up on after kSilentAfter ticks.
//
// K = 5: on a sound line a lost answer is rare (on a pseudo-terminal of a
// busy machine about one in 20 000) and the next one comes again, so five in
// a row mean the servo is gone; and at the usual 50 Hz five ticks are 100 ms,
// at 100 Hz 50 ms, short enough that the other servos do not play on for long
// without it.
//
// Only a missed answer is tolerated (none came, or it stopped short). Any
// other failure ends the work at once: an answer that is garbled, too long or
// does not confirm the command may be two servos answering together, and a
// port that failed or a line without echo carries nothing more.
//
// Plain values; the owner's thread.
#include <map>
#include <string>

#include "servo/Status.h"

namespace torvane::servo {

inline constexpr int kSilentAfter = 5;

// No answer came, or it stopped short: the servo may simply not have been heard.
bool IsMissedAnswer(Status status);

// "no answer (only the echo came back) 5 times in a row" for a servo found
// silent; the status's own words for any other failure.
std::string DescribeTickFailure(Status status, int systemError = 0);

class SilenceWatch {
public:
    enum class Verdict {
        Answered,
        Missed,  // tolerated: the next tick tries again
        Failed,  // silent (kSilentAfter in a row) or a failure that is no miss: stop
    };

    // Notes one exchange with servo `id` and says what it means.
    Verdict Note(int id, Status status);

    // Servo ID -> the exchanges that got no answer (those that ended the work too).
    const std::map<int, long>& Misses() const { return misses_; }

private:
    std::map<int, int> inARow_;
    std::map<int, long> misses_;
};

// A command that goes out once (a live value, a last target, a free request):
// sent again at once while the servo misses its answer, until it answers or
// `watch` finds it silent. Returns the last try's result (`send` returns a
// Result).
template <class Send>
auto SendUntilHeard(SilenceWatch& watch, int id, const Send& send) -> decltype(send())
{
    for (;;) {
        auto result = send();
        if (watch.Note(id, result.status) != SilenceWatch::Verdict::Missed)
            return result;
    }
}

}  // namespace torvane::servo
