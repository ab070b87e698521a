/*
 * Probes each requested ID at each requested bit rate by reading its stretch, and collects the
 * servos found, the bad answers and the rates that did not work. ScanLine checks the request
 * before touching the line, notes the current rate, runs the probes and then sets the final or the
 * earlier rate. The status helpers decide whether a probe ends the scan, is noted as bad or just
 * means that no servo answered.
 */
#include "servo/session/LineScan.h"

#include <algorithm>
#include <numeric>

#include "servo/Frames.h"
#include "servo/session/FailureWords.h"

namespace torvane::servo {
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

// A probe that cannot go on: the port is down, or the line is taken.
bool EndsTheScan(Status status) { return IsPortDown(status) || status == Status::Busy; }

// NoAnswer is left out: it is the normal result for an ID that no servo has.
bool IsBadAnswer(Status status)
{
    return status == Status::NoEcho || status == Status::BadEcho || status == Status::ShortAnswer ||
           status == Status::LongAnswer || status == Status::WrongAnswer;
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
        // The hold covers only the reading of the rate and ends with this block, before the first
        // probe.
        const LineHold hold = session.Line().Hold();
        if (!hold) {
            report.status = Status::Busy;
            return report;
        }
        rateBefore = session.Line().BitRate();
    }
    const std::size_t ids = request.ids.size();
    const std::size_t total = ids * request.bitRates.size();
    std::size_t done = 0;
    for (const int bitRate : request.bitRates) {
        const std::size_t doneBefore = done;
        if (const PortResult set = session.Line().SetBitRate(bitRate); !set.ok()) {
            // PortError is taken as this one rate being refused: its probes count as done and the
            // next rate is tried. Another failure ends the scan.
            if (set.status != Status::PortError) {
                report.status = set.status;
                report.systemError = set.systemError;
                break;
            }
            report.refusedRates.push_back({bitRate, set.systemError});
            done += ids;
            continue;
        }
        bool echoed = false;
        int withoutEcho = 0;
        for (const int id : request.ids) {
            const Result<int> stretch = session.ReadStretch({id, bitRate});
            if (EndsTheScan(stretch.status)) {
                report.status = stretch.status;
                report.systemError = stretch.systemError;
                break;
            }
            // Counts probes without an echo in a row. Since giving up also needs `echoed` to be
            // false, one echo keeps the scan at this rate through its last ID.
            withoutEcho = stretch.status == Status::NoEcho ? withoutEcho + 1 : 0;
            echoed = echoed || stretch.status != Status::NoEcho;
            const FoundServo* found = nullptr;
            if (stretch.ok()) {
                FoundServo servo{id, bitRate, stretch.value, std::nullopt, std::nullopt};
                // A failed speed or block read leaves that field empty; the servo still counts as
                // found.
                if (request.readSpeed)
                    if (const Result<int> speed = session.ReadSpeed({id, bitRate}); speed.ok())
                        servo.speed = speed.value;
                if (request.readBlock)
                    if (const Result<ParameterBlock> block = session.ReadBlock({id, bitRate}); block.ok())
                        servo.block = block.value;
                report.found.push_back(servo);
                // Points into report.found, so it is good only until the next servo is added; the
                // progress callback must not keep it.
                found = &report.found.back();
            } else if (IsBadAnswer(stretch.status)) {
                report.badProbes.push_back({id, bitRate, stretch.status});
            }
            ++done;
            if (request.progress && !request.progress({done, total, id, bitRate, found})) {
                report.stopped = true;
                break;
            }
            if (!echoed && withoutEcho == kNoEchoProbes) {
                // With 100 IDs, giving up early in the second rate moves `done` to 200, so that
                // progress still adds up to `total`.
                done = doneBefore + ids;  // the rest of this rate would only repeat it
                break;
            }
        }
        if (report.status != Status::Ok)
            break;
        // A stopped scan may have probed too few IDs to judge the rate. For a rate that never
        // echoed, one entry in ratesWithoutEcho replaces its single bad probes.
        if (!echoed && !report.stopped) {
            report.ratesWithoutEcho.push_back(bitRate);
            std::erase_if(report.badProbes, [&](const BadProbe& bad) { return bad.bitRate == bitRate; });
        }
        if (report.stopped)
            break;
    }
    // Runs after a stop or a failure too. An error from setting the rate is reported only if the
    // scan had none, so the first cause is kept.
    const PortResult back = session.Line().SetBitRate(request.finalBitRate.value_or(rateBefore));
    if (!back.ok() && report.status == Status::Ok) {
        report.status = back.status;
        report.systemError = back.systemError;
    }
    // One rate without an echo is enough for NoEcho, even when servos were found at another;
    // `found` stays filled.
    if (report.status == Status::Ok && !report.ratesWithoutEcho.empty())
        report.status = Status::NoEcho;
    return report;
}

}  // namespace torvane::servo
