/*
 * Measures how soon a port hands back the echo of an ID read, and how late the first answer byte
 * behind it comes. TimeEchoAtRate sets the rate and repeats TimeIdRead, keeping one sample per
 * read; RateEcho then counts samples by kind and draws its median and worst times from the exact
 * echoes alone. EchoLateness takes the wire time off a round trip, and the rest serves as the
 * latency when an answer's due time is worked out.
 */
#include "servo/tasks/EchoTiming.h"

#include <algorithm>
#include <array>

#include "servo/Frames.h"
#include "servo/WaitRules.h"

namespace torvane::tasks {

using servo::AnswerDue;
using servo::IdReadFrame;
using servo::kIdReplyLength;
using servo::Port;
using servo::TimePoint;

namespace {

using std::chrono::nanoseconds;

// Where the frame's echo ends among what came, if it came whole. Bytes before
// it are a late answer to the previous read.
std::optional<std::size_t> EchoEnd(std::span<const std::uint8_t> received, std::span<const std::uint8_t> frame)
{
    // Searches the whole input, since stray bytes may come first: 3 of them before a 5-byte frame
    // give 8, the index where the answer starts.
    const auto found = std::search(received.begin(), received.end(), frame.begin(), frame.end());
    if (found == received.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - received.begin()) + frame.size();
}

// When the answer is due after the send, as the core gives an answer before
// any has shown its delay, with this echo's lateness as the latency.
TimePoint AnswerDeadline(TimePoint sent, int bitRate, nanoseconds roundTrip)
{
    return sent +
           AnswerDue(kIdReplyLength, bitRate, EchoLateness(bitRate, roundTrip), servo::AnswerDelay().Allowance());
}

}  // namespace

EchoSample TimeIdRead(Port& port)
{
    const servo::Bytes frame = IdReadFrame();
    const int bitRate = port.BitRate();
    EchoSample sample;
    if (sample.failure = port.DiscardInput(); !sample.failure.ok())
        return sample;
    // Taken before the write, so the round trip includes the time spent sending.
    const TimePoint sent = port.Now();
    const TimePoint echoDeadline = sent + servo::EchoWait(frame.size(), bitRate);
    if (sample.failure = port.Write(frame, echoDeadline); !sample.failure.ok())
        return sample;
    // Room for a late answer before the echo, the echo and the answer.
    std::array<std::uint8_t, 4 * kIdReplyLength> buffer{};
    std::size_t received = 0;
    std::optional<std::size_t> echoEnd;
    // Starts as the echo's deadline and moves on to the answer's once the echo is whole.
    TimePoint deadline = echoDeadline;
    while (received < buffer.size()) {
        const servo::PortResult read = port.ReadSome(std::span(buffer).subspan(received), deadline);
        if (!read.ok()) {
            sample.failure = read;
            return sample;
        }
        // No bytes and no failure means the deadline passed; what came so far is judged below the
        // loop.
        if (read.count == 0)
            break;
        received += read.count;
        const auto got = std::span<const std::uint8_t>(buffer).first(received);
        if (!echoEnd && (echoEnd = EchoEnd(got, frame))) {
            sample.echo = EchoKind::Exact;
            sample.roundTrip = port.Now() - sent;
            deadline = AnswerDeadline(sent, bitRate, sample.roundTrip);
        }
        // Tested in the same pass as the echo, because one read may bring both.
        if (echoEnd && received > *echoEnd) {
            sample.answer = buffer[*echoEnd];
            // No allowance here, unlike in the deadline, so the lateness shows the whole delay
            // beyond the echo's own latency.
            const TimePoint due = sent + AnswerDue(kIdReplyLength, bitRate, EchoLateness(bitRate, sample.roundTrip),
                                                   nanoseconds::zero());
            sample.answerLateness = std::max(nanoseconds::zero(), port.Now() - due);
            break;
        }
    }
    const auto got = std::span<const std::uint8_t>(buffer).first(received);
    if (!echoEnd && servo::IsAnswerWithoutEcho(frame, kIdReplyLength, got)) {
        sample.echo = EchoKind::AnswerWithoutEcho;
        sample.answer = buffer[0];
    } else if (!echoEnd && received > 0) {
        sample.echo = EchoKind::Garbled;
    }
    return sample;
}

int RateEcho::Count(EchoKind kind) const
{
    return static_cast<int>(std::count_if(samples.begin(), samples.end(),
                                          [kind](const EchoSample& sample) { return sample.echo == kind; }));
}

namespace {

std::vector<nanoseconds> SortedRoundTrips(const std::vector<EchoSample>& samples)
{
    std::vector<nanoseconds> times;
    for (const EchoSample& sample : samples)
        if (sample.echo == EchoKind::Exact)
            times.push_back(sample.roundTrip);
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace

nanoseconds RateEcho::MedianRoundTrip() const
{
    const auto times = SortedRoundTrips(samples);
    // An even count takes the upper of the two middle times: index 2 of 4.
    return times.empty() ? nanoseconds(0) : times[times.size() / 2];
}

nanoseconds RateEcho::WorstRoundTrip() const
{
    const auto times = SortedRoundTrips(samples);
    return times.empty() ? nanoseconds(0) : times.back();
}

RateEcho TimeEchoAtRate(Port& port, int bitRate, int reads)
{
    RateEcho result;
    result.bitRate = bitRate;
    if (result.rateSet = port.SetBitRate(bitRate); !result.rateSet.ok())
        return result;
    for (int i = 0; i < reads; ++i) {
        // A failed read stays in the list as its last sample, so the caller can see why the series
        // is short.
        result.samples.push_back(TimeIdRead(port));
        if (!result.samples.back().failure.ok())
            break;
    }
    return result;
}

nanoseconds EchoLateness(int bitRate, nanoseconds roundTrip)
{
    // A 3 ms round trip with 1 ms on the wire gives 2 ms; one shorter than its wire time gives 0.
    return std::max(nanoseconds(0), roundTrip - servo::WireTime(IdReadFrame().size(), bitRate));
}

nanoseconds ProbeCost(int bitRate, nanoseconds latency, nanoseconds allowance)
{
    // Uses the live read's reply length, not the ID read's, because a scan probes with a live
    // read.
    return AnswerDue(servo::kLiveReadReplyLength, bitRate, latency, allowance);
}

}  // namespace torvane::tasks
