#include "servo/tasks/IdChange.h"

#include "servo/Frames.h"
#include "servo/session/LineScan.h"

namespace torvane::servo {
namespace {

IdChange Refused(IdChange change, Status status, int systemError, std::string problem)
{
    change.status = status;
    change.systemError = systemError;
    change.problem = std::move(problem);
    return change;
}

std::string IdList(const std::vector<FoundServo>& servos)
{
    std::string ids;
    for (const FoundServo& servo : servos)
        ids += (ids.empty() ? "" : ", ") + std::to_string(servo.id);
    return ids;
}

}  // namespace

IdChange ChangeServoId(ServoSession& session, const ServoQuery& current, int newId)
{
    IdChange change;
    change.newId = newId;
    if (newId < 0 || newId > kHighestId)
        return Refused(change, Status::InvalidValue, 0, "an ID is 0..31");
    const ServoSearch search = FindServo(session, current);
    if (!search.ok())
        return Refused(change, search.status, search.systemError, search.problem);
    change.bitRate = search.servo.bitRate;
    change.previousId = search.servo.id;

    ScanRequest everyId;
    everyId.bitRates = {change.bitRate};
    const ScanReport scan = ScanLine(session, everyId);
    if (scan.status != Status::Ok)
        return Refused(change, scan.status, scan.systemError, "");
    const std::string rate = std::to_string(change.bitRate) + " bit/s";
    if (scan.found.size() > 1)
        return Refused(change, Status::WrongAnswer, 0,
                       std::to_string(scan.found.size()) + " servos answer at " + rate + " (IDs " + IdList(scan.found) +
                               "), and an ID write changes every one of them: connect only the servo to change");
    if (scan.found.empty() || scan.found.front().id != change.previousId)
        return Refused(change, Status::NoAnswer, 0,
                       "servo " + std::to_string(change.previousId) + " stopped answering at " + rate);
    if (newId == change.previousId)
        return change;

    const Result<int> written = session.WriteId(change.bitRate, newId);
    if (written.status == Status::WrongAnswer)
        return Refused(change, written.status, 0,
                       "the servo's answer does not confirm ID " + std::to_string(newId) + " (it told " +
                               std::to_string(written.value) + ")");
    if (!written.ok())
        return Refused(change, written.status, written.systemError, "");
    change.written = true;
    return change;
}

}  // namespace torvane::servo
