#pragma once
// The echo of an ID read, timed: every byte sent on the half-duplex line
// comes back before the answer, so the echo's arrival shows how late this
// adapter delivers received bytes, on this machine, now.
//
// The frame goes straight to the port (no Transactor), so the echo's own
// arrival is seen, not only the whole reply's. The echo gets what the core's
// fast style gives it (EchoWait, WaitRules.h); an answer gets what the core
// gives an answer before any has shown its delay (AnswerDue with the echo's
// own lateness). A servo's answer that comes without the echo is told apart
// from a garbled echo (IsAnswerWithoutEcho, Frames.h). An ID read only
// reads: every servo answers it and none changes.
//
// Threads: the caller holds the line (one thread uses the port).
#include <chrono>
#include <optional>
#include <vector>

#include "servo/Port.h"

namespace torvane::tasks {

enum class EchoKind { Exact, Garbled, Missing, AnswerWithoutEcho };

struct EchoSample {
    EchoKind echo = EchoKind::Missing;
    std::chrono::nanoseconds roundTrip{0};  // from the frame's sending to its whole echo (Exact only)
    std::optional<int> answer{};  // the answer byte, when a servo answered
    // How much later than its due time (AnswerDue without allowance) the
    // answer came, as AnswerDelay learns it (Exact with an answer only).
    std::chrono::nanoseconds answerLateness{0};
    servo::PortResult failure{};  // not ok: the port failed and the sample says nothing
};

// One ID read at the port's present rate.
EchoSample TimeIdRead(servo::Port& port);

struct RateEcho {
    int bitRate = 0;
    servo::PortResult rateSet;  // not ok: the port refused the rate and nothing was sent
    std::vector<EchoSample> samples;

    int Count(EchoKind kind) const;
    // Over the exact echoes; zero when there is none.
    std::chrono::nanoseconds MedianRoundTrip() const;
    std::chrono::nanoseconds WorstRoundTrip() const;
};

// `reads` ID reads at `bitRate`; stops at the first port failure.
RateEcho TimeEchoAtRate(servo::Port& port, int bitRate, int reads);

// How late an echo that took `roundTrip` came beyond its wire time: how long
// the adapter held it.
std::chrono::nanoseconds EchoLateness(int bitRate, std::chrono::nanoseconds roundTrip);

// What one silent scan probe costs at `bitRate` as the core's fast style
// waits: the stretch read's wire time, the adapter's latency and the
// answers' allowance.
std::chrono::nanoseconds ProbeCost(int bitRate, std::chrono::nanoseconds latency, std::chrono::nanoseconds allowance);

}  // namespace torvane::tasks
