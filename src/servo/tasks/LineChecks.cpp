// The checks that talk to the line: the low-latency request, the echo at
// each rate, the adapter's delivery latency, a scan's cost and the servos.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SystemChecks.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/WaitRules.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/EchoTiming.h"

namespace torvane::tasks {

using servo::Describe;
using servo::Port;
using session::BadProbe;
using session::ScanReport;

namespace {

using std::chrono::nanoseconds;

// A scan tries every ID at every rate.
constexpr int kScanIds = 32;
// Beyond this lateness the adapter holds bytes back noticeably.
constexpr nanoseconds kNoticeableLateness = std::chrono::milliseconds(2);

const char* const kNoEcho = "no echo came back: the adapter's TX and RX must both be on the servo line "
                            "(half-duplex), and the line needs power";

// Rounds to hundredths of a millisecond: 1,234,567 ns gives 123.4567, rounds to 123 and comes back
// as 1.23.
double Ms(nanoseconds time) { return std::round(time.count() / 1e4) / 100.0; }

// For messages, with one decimal: 1,234,567 ns reads "1.2 ms", while the finding's number fields
// keep the two decimals of Ms.
std::string MsText(nanoseconds time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", time.count() / 1e6);
    return text;
}

std::string RateText(int bitRate) { return std::to_string(bitRate) + " bit/s"; }

// Needs latencyTimerBeforeOpen to hold a value, since it is dereferenced unchecked; CheckLine
// calls this only then. The timer is read again here, while the port is open, and the two readings
// go into one message.
Finding LowLatency(const LineCheckRequest& request)
{
    const platform::SystemView view(request.systemRoot);
    const auto before = request.latencyTimerBeforeOpen;
    const auto now = diagnosis::LatencyTimerMs(view, request.port.device);
    const std::string was = "latency timer " + std::to_string(*before) + " ms before opening, ";
    // A timer of 1 ms or less counts as the request taken. A timer that cannot be read falls
    // through to the warning and is shown as "unknown".
    if (now && *now <= 1)
        return {"low_latency", Verdict::Ok,
                was + std::to_string(*now) + " ms while open: the driver took the low-latency request", "",
                request.port.name};
    return {"low_latency", Verdict::Warning,
            was + (now ? std::to_string(*now) + " ms" : std::string("unknown")) +
                    " while open: the driver did not take the low-latency request",
            diagnosis::LatencyTimerFix(request.port.device), request.port.name};
}

// One answered sample is enough, whatever became of the other reads at this rate.
bool IdReadAnswered(const RateEcho& rate)
{
    return std::any_of(rate.samples.begin(), rate.samples.end(),
                       [](const EchoSample& sample) { return sample.answer.has_value(); });
}

// The answer names no servo: two answering at once read as the AND of their IDs.
std::string AnswerText(const RateEcho& rate)
{
    return IdReadAnswered(rate) ? "; the ID read was answered" : "; no servo answered at this rate";
}

// Turns the samples of one rate into one finding, and the order of the branches decides which
// fault is named. Of 10 reads with 7 exact, 2 garbled and 1 answered without echo, the missing
// echo is reported as a problem; without that one answer, the garbling would be reported as a
// warning.
Finding EchoFinding(const RateEcho& rate, const std::string& portName)
{
    Finding finding("echo", Verdict::Ok, "");
    finding.port = portName;
    finding.bitRate = rate.bitRate;
    const std::string at = "at " + RateText(rate.bitRate);
    const int reads = static_cast<int>(rate.samples.size());
    const int exact = rate.Count(EchoKind::Exact);
    // Median and worst times are given only when at least one echo was exact; otherwise both
    // fields keep their defaults.
    if (exact > 0) {
        finding.medianMs = Ms(rate.MedianRoundTrip());
        finding.worstMs = Ms(rate.WorstRoundTrip());
    }
    const std::string counted = std::to_string(reads) + " ID reads";
    if (exact == reads) {
        finding.found = "the echo came back exactly " + at + ": round trip " + MsText(rate.MedianRoundTrip()) +
                        " (median), " + MsText(rate.WorstRoundTrip()) + " (worst) over " + counted + AnswerText(rate);
    } else if (const int alone = rate.Count(EchoKind::AnswerWithoutEcho); alone > 0) {
        finding.verdict = Verdict::Problem;
        finding.found = servo::DescribeUnechoed(portName) + " (" + at + ", a servo answered " + std::to_string(alone) +
                        " of " + counted + " without the echo)";
        finding.fix = "use an adapter that echoes what it sends (its RX joined to its TX on the servo wire), then: "
                      "torvane doctor --port " +
                      portName;
    } else if (rate.Count(EchoKind::Garbled) > 0) {
        finding.verdict = Verdict::Warning;
        finding.found = "the echo came back garbled " + at + " in " + std::to_string(rate.Count(EchoKind::Garbled)) +
                        " of " + counted + ": the adapter cannot run this rate";
        finding.fix = "keep the servos at a rate the adapter runs (torvane rate --set), or use another adapter";
    } else if (exact == 0) {
        finding.verdict = Verdict::Problem;
        finding.found = std::string(kNoEcho) + " (" + at + ", " + counted + ")";
        finding.fix = "join the adapter's TX and RX to the servos' signal line, power the servos, then: " +
                      std::string("torvane doctor --port ") + portName;
    } else {
        // Reached with some echoes exact but not all, and with none garbled and no answer without
        // echo: 7 exact of 10 reads gives "only 7 of 10".
        finding.verdict = Verdict::Warning;
        finding.found = "the echo came back in only " + std::to_string(exact) + " of " + counted + " " + at +
                        ": the line loses bytes";
        finding.fix = "check the wiring and the servos' power";
    }
    return finding;
}

// Built from the failed rate setting, not from samples. It is only a warning because other rates
// may still work; NothingWorks raises it when none does.
Finding RateRefused(const RateEcho& rate, const std::string& portName)
{
    Finding finding("echo", Verdict::Warning,
                    "the adapter refuses " + RateText(rate.bitRate) + " (" +
                            Describe(rate.rateSet.status, rate.rateSet.systemError) + ")",
                    "keep the servos at a rate the adapter runs (torvane rate --set), or use another adapter",
                    portName);
    finding.bitRate = rate.bitRate;
    return finding;
}

// Two measures drawn from the same exact echoes: the first judges the adapter in LatencyFinding,
// the second also feeds the time estimate in ScanFinding.
struct Lateness {
    nanoseconds least{0};  // the median echo's lateness, at the rate where it is least late
    nanoseconds learnt{0};  // what the line learns from these echoes, as every command's exchanges do
};

// Gives nothing when no rate had an exact echo, and CheckLine takes that as the sign that the line
// is unusable.
std::optional<Lateness> LatenessOf(const std::vector<RateEcho>& rates, nanoseconds driverLatency)
{
    std::optional<nanoseconds> least;
    servo::DeliveryLatency learnt;
    for (const RateEcho& rate : rates) {
        if (rate.Count(EchoKind::Exact) == 0)
            continue;
        const nanoseconds late = EchoLateness(rate.bitRate, rate.MedianRoundTrip());
        // The lowest median counts, so with medians 3 ms late at one rate and 1 ms at another the
        // adapter is judged by 1 ms. One slow rate alone brings no warning.
        least = least ? std::min(*least, late) : late;
        // The estimate learns from every exact echo, not from the medians, so the spread between
        // samples reaches it too.
        for (const EchoSample& sample : rate.samples)
            if (sample.echo == EchoKind::Exact)
                learnt.Learn(EchoLateness(rate.bitRate, sample.roundTrip));
    }
    if (!least)
        return std::nullopt;
    return Lateness{*least, learnt.Estimate(driverLatency)};
}

Finding LatencyFinding(const Lateness& lateness, const LineCheckRequest& request)
{
    const std::string found = "the echo comes " + MsText(lateness.least) + " after its wire time (commands learn " +
                              MsText(lateness.learnt) + " and wait that long for each answer)";
    // The bound is inclusive: a lateness of exactly 2 ms still passes.
    if (lateness.least <= kNoticeableLateness)
        return {"latency", Verdict::Ok, found + ": the adapter passes received bytes on at once", "",
                request.port.name};
    return {"latency", Verdict::Warning,
            found + ": the adapter holds received bytes that long, and every exchange waits",
            request.latencyTimerBeforeOpen ? diagnosis::LatencyTimerFix(request.port.device)
                                           : "a USB adapter with less latency, if exchanges must be faster",
            request.port.name};
}

// As the scan waits: every silent probe its wire time, the learnt latency
// and the allowance the answers seen here would give, and the quiet wait at
// each rate.
std::optional<Finding> ScanFinding(const std::vector<RateEcho>& rates, const std::optional<Lateness>& lateness,
                                   const std::string& portName)
{
    // The learnt latency is part of the cost of every probe, so without it there is nothing to
    // estimate from.
    if (!lateness)
        return std::nullopt;
    // Only samples with both an exact echo and an answer teach the answer delay.
    servo::AnswerDelay answers;
    for (const RateEcho& rate : rates)
        for (const EchoSample& sample : rate.samples)
            if (sample.echo == EchoKind::Exact && sample.answer)
                answers.Learn(sample.answerLateness);
    nanoseconds total{0};
    for (const RateEcho& rate : rates) {
        // A rate without samples, or with a single echo that was not exact, drops the whole
        // estimate instead of leaving that rate out of the sum.
        if (rate.samples.empty() || rate.Count(EchoKind::Exact) != static_cast<int>(rate.samples.size()))
            return std::nullopt;
        // Each rate adds 32 probes and one quiet gap. If a probe cost 5 ms and the gap 10 ms, the
        // rate would add 32 * 5 + 10 = 170 ms.
        total += kScanIds * ProbeCost(rate.bitRate, lateness->learnt, answers.Allowance()) +
                 servo::QuietGap(rate.bitRate, lateness->learnt);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", total.count() / 1e9);
    Finding finding("scan", Verdict::Ok,
                    "a scan of " + std::to_string(kScanIds * static_cast<int>(rates.size())) +
                            " probes (every ID at every rate) takes about " + seconds + " on this adapter",
                    "", portName);
    // Kept to hundredths of a second: 12,345,678,900 ns gives 1234.57, rounds to 1235 and is
    // stored as 12.35, while the message says "12.3 s".
    finding.seconds = std::round(total.count() / 1e7) / 100.0;
    return finding;
}

// Each entry begins with "; " because the text is appended to a finding that already has its
// sentence. An empty list gives an empty text.
std::string BadProbesText(const std::vector<BadProbe>& probes)
{
    std::string text;
    for (const BadProbe& bad : probes)
        text += "; ID " + std::to_string(bad.id) + " at " + RateText(bad.bitRate) + " answered badly (" +
                Describe(bad.status) + ")";
    return text;
}

// The number of servos found picks the sentence, and the bad probes are added afterwards. The
// answered rates matter only when no ID answered, where they go into the message.
Finding ServosFound(const ScanReport& scan, const std::vector<int>& answeredRates, const std::string& portName)
{
    Finding finding("servos", Verdict::Ok, "", "", portName);
    for (const session::FoundServo& found : scan.found)
        finding.servos.push_back({found.id, found.bitRate});
    if (finding.servos.empty()) {
        finding.verdict = Verdict::Warning;
        finding.found = NoIdAnswersText(answeredRates);
        finding.fix = "check the servos' power; a device that is no servo must come off the servo line";
    } else if (finding.servos.size() == 1) {
        finding.found =
                "servo " + std::to_string(finding.servos[0].id) + " answers at " + RateText(finding.servos[0].bitRate);
    } else {
        finding.found = std::to_string(finding.servos.size()) + " servos answer: " + ServoListText(finding.servos);
    }
    // Comes after the count on purpose: a bad probe turns even a good result into a warning and
    // replaces the fix, but the servos already listed stay in the text.
    if (!scan.badProbes.empty()) {
        finding.verdict = Verdict::Warning;
        finding.found += BadProbesText(scan.badProbes);
        finding.fix = "a loose connection, noise, or two servos with one ID: put one servo at a time on the line and "
                      "scan it (torvane scan)";
    }
    return finding;
}

// The servos by the scan's rule, at the rates where the ID read was
// answered; none where no rate echoed (the echo findings say why).
std::optional<Finding> ServosFinding(Port& port, const std::vector<RateEcho>& rates, const LineCheckRequest& request)
{
    std::vector<int> answered;
    bool echoed = false;
    for (const RateEcho& rate : rates) {
        echoed = echoed || rate.Count(EchoKind::Exact) > 0;
        if (IdReadAnswered(rate))
            answered.push_back(rate.bitRate);
    }
    const std::string& portName = request.port.name;
    if (!echoed)
        return std::nullopt;
    if (answered.empty())
        return Finding("servos", Verdict::Warning, "no servo answered the ID read at any rate",
                       "check the servos' power and that their signal wire is on the adapter's line", portName);
    session::ServoSession session(port, servo::LineRules::Fast());
    session::ScanRequest everyId;
    // Only rates where the ID read was answered are scanned. With answers at 2 rates that is 2 *
    // 32 = 64 probes, and the silent rates cost no time.
    everyId.bitRates = answered;
    everyId.progress = [&request](const session::ScanProgress&) { return !StopAsked(request.stop); };
    const ScanReport scan = session::ScanLine(session, everyId);
    // A stopped scan gives no finding at all, since a partial list could pass for the full set of
    // servos.
    if (scan.stopped)
        return std::nullopt;
    if (scan.status != servo::Status::Ok)
        return Finding("servos", Verdict::Problem,
                       "the scan for servos failed: " + Describe(scan.status, scan.systemError),
                       "check the wiring and the servos' power, then: torvane doctor --port " + portName, portName);
    return ServosFound(scan, answered, portName);
}

// Where no rate brings the echo back whole, the line cannot be used at all.
void NothingWorks(std::vector<Finding>& findings)
{
    // Raises the warnings for refused and garbled rates to problems. Findings are picked by the
    // check name, so "echo" must stay the same here, in EchoFinding and in RateRefused; a
    // low_latency finding keeps its verdict.
    for (Finding& finding : findings)
        if (finding.check == "echo")
            finding.verdict = Verdict::Problem;
}

}  // namespace

// Measures the echo at each rate in the table first, then draws the latency and scan findings from
// those samples without using the line again. Only the servos check goes back to the line, at the
// rates that answered. The findings come out in the order of the checks.
std::vector<Finding> CheckLine(Port& port, const LineCheckRequest& request)
{
    std::vector<Finding> findings;
    if (request.latencyTimerBeforeOpen)
        findings.push_back(LowLatency(request));
    std::vector<RateEcho> rates;
    for (const servo::LineRate& rate : servo::kRateTable) {
        // Refused rates are kept in the list too; one that has no samples makes ScanFinding
        // withhold its estimate.
        rates.push_back(TimeEchoAtRate(port, rate.bitsPerSecond, request.readsPerRate));
        // This reference points into the vector and holds only until the next push_back, so it
        // must not be kept beyond this pass of the loop.
        const RateEcho& measured = rates.back();
        if (!measured.rateSet.ok()) {
            findings.push_back(RateRefused(measured, request.port.name));
            continue;
        }
        // Only the last sample is looked at for a port failure. Such a failure ends the whole
        // check: the caller gets the findings made so far and this one, with no latency, scan or
        // servos finding.
        if (!measured.samples.empty() && !measured.samples.back().failure.ok()) {
            const servo::PortResult& failed = measured.samples.back().failure;
            findings.push_back({"echo", Verdict::Problem,
                                "the port failed at " + RateText(rate.bitsPerSecond) + ": " +
                                        Describe(failed.status, failed.systemError),
                                "plug the adapter in again, then: torvane doctor --port " + request.port.name,
                                request.port.name});
            return findings;
        }
        findings.push_back(EchoFinding(measured, request.port.name));
    }
    // A port that reports no latency of its own counts as zero.
    const auto lateness = LatenessOf(rates, port.Latency().value_or(std::chrono::microseconds::zero()));
    if (lateness)
        findings.push_back(LatencyFinding(*lateness, request));
    else
        NothingWorks(findings);
    if (auto scan = ScanFinding(rates, lateness, request.port.name))
        findings.push_back(std::move(*scan));
    if (auto servos = ServosFinding(port, rates, request))
        findings.push_back(std::move(*servos));
    return findings;
}

}  // namespace torvane::tasks
