/*
 * Gives one servo a new ID, writing only after the line has shown that a single servo will take
 * the write and that the new ID is free. ChangeServoId keeps a fixed order: range check, search
 * for the servo, scan at its rate, probes for the new ID at the other rates, then the write. One
 * IdChange record passes through these steps and gathers what is known so far, so a refusal also
 * carries the servo and rate found by then. The stop request is asked between steps and during the
 * scan and probes; the last time is just before the write.
 */
#include "servo/tasks/IdChange.h"

#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/session/LineScan.h"

namespace torvane::tasks {

using servo::Result;
using servo::Status;
using session::FoundServo;
using session::ServoSession;

namespace {

IdChange Refused(IdChange change, Status status, int systemError, std::string problem)
{
    change.status = status;
    change.systemError = systemError;
    change.problem = std::move(problem);
    return change;
}

// A stop is no error: the status stays Ok and only the stopped flag tells it apart, so a caller
// has to test both.
IdChange Stopped(IdChange change)
{
    change.stopped = true;
    return Refused(std::move(change), Status::Ok, 0, "");
}

std::string IdList(const std::vector<FoundServo>& servos)
{
    std::string ids;
    for (const FoundServo& servo : servos)
        ids += (ids.empty() ? "" : ", ") + std::to_string(servo.id);
    return ids;
}

// Refuses when a servo answers to the new ID at a rate other than the
// servo's own (the scan at its own rate has shown that one free).
IdChange CheckNewIdIsFree(ServoSession& session, IdChange change, const StopRequest& stop)
{
    for (const servo::LineRate& rate : servo::kRateTable) {
        if (rate.bitsPerSecond == change.bitRate)
            continue;
        if (StopAsked(stop))
            return Stopped(std::move(change));
        const session::ServoAddress target{change.newId, rate.bitsPerSecond};
        const Result<int> probe = session::ProbeBeforeWrite(session, target);
        // An answer is the bad case here: it means the new ID is in use, and the occupant's
        // address goes into the record.
        if (probe.ok()) {
            change.occupant = target;
            return Refused(std::move(change), Status::WrongAnswer, 0,
                           "ID " + std::to_string(change.newId) + " is taken: servo " + std::to_string(change.newId) +
                                   " answers at " + std::to_string(rate.bitsPerSecond) +
                                   " bit/s; nothing was written (two servos with one ID cannot be told apart)");
        }
        // Only silence counts as free. After any other failure it stays open whether a servo holds
        // the ID, so the change ends here.
        if (probe.status != Status::NoAnswer)
            return Refused(std::move(change), probe.status, probe.systemError,
                           "the probe for ID " + std::to_string(change.newId) + " at " +
                                   std::to_string(rate.bitsPerSecond) + " bit/s failed (" +
                                   servo::Describe(probe.status, probe.systemError) + "); nothing was written");
    }
    return change;
}

}  // namespace

IdChange ChangeServoId(ServoSession& session, const ServoQuery& current, int newId, const StopRequest& stop)
{
    IdChange change;
    change.newId = newId;
    if (newId < 0 || newId > servo::kHighestId)
        return Refused(change, Status::InvalidValue, 0, "an ID is 0..31");
    const ServoSearch search = FindServo(session, current, stop);
    if (search.end == SearchEnd::Stopped)
        return Stopped(change);
    change.answering = search.answering;
    if (search.end == SearchEnd::SeveralServos)
        return Refused(change, search.status, 0,
                       "several servos answer (" + ServoListText(search.answering) + "): name the one to change");
    if (!search.ok())
        return Refused(change, search.status, search.systemError, search.problem);
    // From here on the address is the one the search found, not the one the caller asked for.
    change.bitRate = search.servo.bitRate;
    change.previousId = search.servo.id;

    if (StopAsked(stop))
        return Stopped(change);
    session::ScanRequest everyId;
    everyId.bitRates = {change.bitRate};
    everyId.decidesAWrite = true;
    everyId.progress = [&stop](const session::ScanProgress&) { return !StopAsked(stop); };
    const session::ScanReport scan = session::ScanLine(session, everyId);
    if (scan.stopped)
        return Stopped(change);
    if (scan.status != Status::Ok)
        return Refused(change, scan.status, scan.systemError, "");
    const std::string rate = std::to_string(change.bitRate) + " bit/s";
    // The write names a rate and the new ID but no old ID. With servos 3 and 7 both at this rate,
    // writing 5 would leave two servos with ID 5.
    if (scan.found.size() > 1)
        return Refused(change, Status::WrongAnswer, 0,
                       std::to_string(scan.found.size()) + " servos answer at " + rate + " (IDs " + IdList(scan.found) +
                               "), and an ID write changes every one of them: connect only the servo to change");
    if (scan.found.empty() || scan.found.front().id != change.previousId)
        return Refused(change, Status::NoAnswer, 0,
                       "servo " + std::to_string(change.previousId) +
                               (search.heard ? " stopped answering at " : " did not answer at ") + rate);
    // Tested after the scan, so asking for the ID the servo already has still confirms that it
    // answers alone. Nothing is written, and the written flag is not set.
    if (newId == change.previousId)
        return change;
    change = CheckNewIdIsFree(session, change, stop);
    if (!change.ok() || change.stopped)
        return change;
    if (StopAsked(stop))
        return Stopped(change);

    const Result<int> written = session.WriteId(change.bitRate, newId);
    // This failure comes with the ID the servo told, which the message quotes; the other failures
    // have only a status and a system error.
    if (written.status == Status::WrongAnswer)
        return Refused(change, written.status, 0,
                       "the servo's answer does not confirm ID " + std::to_string(newId) + " (it told " +
                               std::to_string(written.value) + ")");
    if (!written.ok())
        return Refused(change, written.status, written.systemError, "");
    change.written = true;
    return change;
}

}  // namespace torvane::tasks
