#include "servo/session/LineScan.h"

#include <algorithm>
#include <numeric>

#include "servo/Frames.h"
#include "servo/session/FailureWords.h"

namespace torvane::session {

using servo::kHighestId;
using servo::kSilenceBeforeWrite;
using servo::LineHold;
using servo::PortResult;
using servo::Result;
using servo::Status;

namespace {

// Takes a copy because it sorts to find duplicates; the scan itself keeps the caller's order.
bool AreValidIds(std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end());
    return !ids.empty() && ids.front() >= 0 && ids.back() <= kHighestId &&
           std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

bool IsValid(const ScanRequest& request)
{
    const bool ids = AreValidIds(request.ids);
    const bool rates = !request.bitRates.empty() &&
                       std::all_of(request.bitRates.begin(), request.bitRates.end(), [](int r) { return r > 0; });
    const bool finalRate = !request.finalBitRate || *request.finalBitRate > 0;
    return ids && rates && finalRate;
}

// A probe that cannot go on: the port is down, the line is taken, or the
// adapter does not hear what it sends.
bool EndsTheScan(Status status)
{
    return IsPortDown(status) || status == Status::Busy || status == Status::AnswerWithoutEcho;
}

// NoAnswer is left out: it is the normal result for an ID that no servo has.
bool IsBadAnswer(Status status)
{
    return status == Status::NoEcho || status == Status::BadEcho || status == Status::ShortAnswer ||
           status == Status::LongAnswer || status == Status::WrongAnswer;
}

// The probes of one scan, rate by rate, into one report.
class Scan {
public:
    Scan(ServoSession& session, const ScanRequest& request, ScanReport& report)
        : session_(session), request_(request), report_(report), total_(request.ids.size() * request.bitRates.size())
    {}

    // Every ID at this rate; false when the scan ends here (stopped, or the
    // report's status says why).
    bool AtRate(int bitRate);

private:
    enum class Next { Go, RateDone, End };

    Next Probe(int id, int bitRate, std::vector<int>& silent);
    bool AskSilentAgain(int bitRate, std::vector<int> silent, std::size_t lateBefore);
    bool Told(int id, int bitRate, const FoundServo* found);
    bool Ends(Status status, int systemError = 0);
    void ForgetBadProbesAt(int bitRate);
    Status IdReadStatus();

    ServoSession& session_;
    const ScanRequest& request_;
    ScanReport& report_;
    const std::size_t total_;
    std::size_t done_ = 0;
    bool echoed_ = false;  // at the rate under way
    int withoutEcho_ = 0;  // probes in a row at this rate
    bool askingAgain_ = false;  // the silent IDs of a rate, once more: not counted in `done`
};

bool Scan::AtRate(int bitRate)
{
    const std::size_t doneBefore = done_;
    if (const PortResult set = session_.Line().SetBitRate(bitRate); !set.ok()) {
        if (set.status != Status::PortError)
            return !Ends(set.status, set.systemError);
        report_.refusedRates.push_back({bitRate, set.systemError});
        done_ += request_.ids.size();
        return true;
    }
    echoed_ = false;
    withoutEcho_ = 0;
    const std::size_t lateBefore = session_.Line().LateAnswers();
    std::vector<int> silent;
    for (const int id : request_.ids) {
        const Next next = Probe(id, bitRate, silent);
        if (next == Next::End && report_.status == Status::AnswerWithoutEcho)
            ForgetBadProbesAt(bitRate);  // nothing came back to them for that reason
        if (next == Next::End)
            return false;
        if (next == Next::RateDone) {
            done_ = doneBefore + request_.ids.size();  // the rest of this rate would only repeat it
            break;
        }
    }
    if (!echoed_) {
        report_.ratesWithoutEcho.push_back(bitRate);
        ForgetBadProbesAt(bitRate);
    }
    return AskSilentAgain(bitRate, silent, lateBefore);
}

// An answer still on its way is counted before the rate changes; one that
// came after its probe gave up has widened the wait, and the IDs that seemed
// silent are asked again, as long as answers come late (kAskingsAfterLate).
bool Scan::AskSilentAgain(int bitRate, std::vector<int> silent, std::size_t lateBefore)
{
    for (int asking = 0;; ++asking) {
        const auto atLeast = request_.decidesAWrite ? kSilenceBeforeWrite : std::chrono::milliseconds::zero();
        if (const PortResult quiet = session_.Line().AwaitQuiet(atLeast); !quiet.ok())
            return !Ends(quiet.status, quiet.systemError);
        if (session_.Line().LateAnswers() == lateBefore || asking == kAskingsAfterLate || silent.empty())
            return true;
        lateBefore = session_.Line().LateAnswers();
        askingAgain_ = true;
        std::vector<int> stillSilent;
        for (const int id : silent)
            if (Probe(id, bitRate, stillSilent) == Next::End)
                return false;
        askingAgain_ = false;
        silent = std::move(stillSilent);
    }
}

Scan::Next Scan::Probe(int id, int bitRate, std::vector<int>& silent)
{
    const Result<int> stretch = session_.ReadStretch({id, bitRate});
    if (Ends(stretch.status, stretch.systemError))
        return Next::End;
    withoutEcho_ = stretch.status == Status::NoEcho ? withoutEcho_ + 1 : 0;
    echoed_ = echoed_ || stretch.status != Status::NoEcho;
    const FoundServo* found = nullptr;
    if (stretch.ok()) {
        FoundServo servo{id, bitRate, stretch.value, std::nullopt, std::nullopt};
        if (request_.readSpeed)
            if (const Result<int> speed = session_.ReadSpeed({id, bitRate}); speed.ok())
                servo.speed = speed.value;
        if (request_.readBlock)
            if (const Result<servo::ParameterBlock> block = session_.ReadBlock({id, bitRate}); block.ok())
                servo.block = block.value;
        report_.found.push_back(servo);
        found = &report_.found.back();
    } else if (IsBadAnswer(stretch.status)) {
        report_.badProbes.push_back({id, bitRate, stretch.status});
    } else if (stretch.status == Status::NoAnswer) {
        silent.push_back(id);
    }
    if (!Told(id, bitRate, found))
        return Next::End;
    if (echoed_ || withoutEcho_ < kNoEchoProbes)
        return Next::Go;
    // Nothing came back: the wiring, or an adapter that does not hear what it
    // sends, which the ID read (every servo answers it) shows.
    return Ends(IdReadStatus()) ? Next::End : Next::RateDone;
}

// Tells the caller after a probe; false when it stops the scan.
bool Scan::Told(int id, int bitRate, const FoundServo* found)
{
    if (!askingAgain_)
        ++done_;
    if (!request_.progress || request_.progress({done_, total_, id, bitRate, found}))
        return true;
    report_.stopped = true;
    return false;
}

bool Scan::Ends(Status status, int systemError)
{
    if (!EndsTheScan(status))
        return false;
    report_.status = status;
    report_.systemError = systemError;
    return true;
}

void Scan::ForgetBadProbesAt(int bitRate)
{
    std::erase_if(report_.badProbes, [&](const BadProbe& bad) { return bad.bitRate == bitRate; });
}

Status Scan::IdReadStatus()
{
    const LineHold hold = session_.Line().Hold();
    if (!hold)
        return Status::Busy;
    return servo::ReadServoId(session_.Line()).status;
}

}  // namespace

std::vector<int> EveryId()
{
    std::vector<int> ids(kHighestId + 1);
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

ScanReport ScanLine(ServoSession& session, const ScanRequest& request)
{
    ScanReport report;
    if (!IsValid(request)) {
        report.status = Status::InvalidValue;
        return report;
    }
    int rateBefore = 0;
    {
        const LineHold hold = session.Line().Hold();
        if (!hold) {
            report.status = Status::Busy;
            return report;
        }
        rateBefore = session.Line().BitRate();
    }
    Scan scan(session, request, report);
    for (const int bitRate : request.bitRates)
        if (!scan.AtRate(bitRate))
            break;
    const PortResult back = session.Line().SetBitRate(request.finalBitRate.value_or(rateBefore));
    if (!back.ok() && report.status == Status::Ok) {
        report.status = back.status;
        report.systemError = back.systemError;
    }
    if (report.status == Status::Ok && !report.ratesWithoutEcho.empty())
        report.status = Status::NoEcho;
    return report;
}

Result<int> ProbeBeforeWrite(ServoSession& session, ServoAddress servo)
{
    for (int asking = 0;; ++asking) {
        const std::size_t lateBefore = session.Line().LateAnswers();
        const Result<int> probe = session.ReadStretch(servo);
        if (probe.status != Status::NoAnswer)
            return probe;
        if (const PortResult quiet = session.Line().AwaitQuiet(kSilenceBeforeWrite); !quiet.ok())
            return {quiet.status, 0, quiet.systemError};
        if (session.Line().LateAnswers() == lateBefore || asking == kAskingsAfterLate)
            return probe;
    }
}

}  // namespace torvane::session
