#include "servo/session/LineScan.h"

#include <algorithm>

#include "servo/Frames.h"

namespace torvane::servo {
namespace {

bool IsValid(const ScanRequest& request)
{
    const bool ids = request.firstId >= 0 && request.lastId <= kHighestId && request.firstId <= request.lastId;
    const bool rates = !request.bitRates.empty() &&
                       std::all_of(request.bitRates.begin(), request.bitRates.end(), [](int r) { return r > 0; });
    const bool finalRate = !request.finalBitRate || *request.finalBitRate > 0;
    return ids && rates && finalRate;
}

// A probe that cannot go on: the port or the line, not the servo, failed.
bool EndsTheScan(Status status)
{
    return status == Status::PortClosed || status == Status::PortGone || status == Status::PortError ||
           status == Status::Busy;
}

}  // namespace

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
    const std::size_t ids = static_cast<std::size_t>(request.lastId - request.firstId + 1);
    const std::size_t total = ids * request.bitRates.size();
    std::size_t done = 0;
    for (const int bitRate : request.bitRates) {
        for (int id = request.firstId; id <= request.lastId && !report.stopped; ++id) {
            const Result<int> stretch = session.ReadStretch({id, bitRate});
            if (EndsTheScan(stretch.status)) {
                report.status = stretch.status;
                report.systemError = stretch.systemError;
                break;
            }
            const FoundServo* found = nullptr;
            if (stretch.ok()) {
                FoundServo servo{id, bitRate, stretch.value, std::nullopt, std::nullopt};
                if (request.readSpeed)
                    if (const Result<int> speed = session.ReadSpeed({id, bitRate}); speed.ok())
                        servo.speed = speed.value;
                if (request.readBlock)
                    if (const Result<ParameterBlock> block = session.ReadBlock({id, bitRate}); block.ok())
                        servo.block = block.value;
                report.found.push_back(servo);
                found = &report.found.back();
            }
            ++done;
            if (request.progress && !request.progress({done, total, id, bitRate, found}))
                report.stopped = true;
        }
        if (report.stopped || report.status != Status::Ok)
            break;
    }
    const PortResult back = session.Line().SetBitRate(request.finalBitRate.value_or(rateBefore));
    if (!back.ok() && report.status == Status::Ok) {
        report.status = back.status;
        report.systemError = back.systemError;
    }
    return report;
}

}  // namespace torvane::servo
