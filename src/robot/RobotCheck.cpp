/*
 * Compares the servos found on the robot's lines with the joints its file declares. A line is
 * surveyed in two passes: a quick ID read at each rate of the table picks the rates worth a look,
 * and only those get the full scan. The lines are surveyed at once, each with its own stopped flag
 * and result. When all have ended, found servos and joints are matched by line, ID and bit rate,
 * once to judge each joint and once to list the servos that are no joint.
 */
#include "robot/RobotCheck.h"

#include <algorithm>

#include "EachLine.h"
#include "servo/Commands.h"
#include "servo/session/FailureWords.h"

namespace torvane::robot {
namespace {

using servo::Status;

bool Stop(const tasks::StopRequest& stop, bool& stopped)
{
    // Once a stop has been seen it stays seen, and StopAsked is not called again for this flag.
    stopped = stopped || tasks::StopAsked(stop);
    return stopped;
}

// The rates where something answers the ID read (or the line misbehaves, which
// the scan then tells); a port that goes down ends the survey.
std::vector<int> RatesToScan(const OpenRobotLine& line, LineSurvey& survey, const tasks::StopRequest& stop,
                             bool& stopped)
{
    std::vector<int> rates;
    servo::Transactor& transactor = line.opened->Session().Line();
    for (const servo::LineRate& rate : servo::kRateTable) {
        if (Stop(stop, stopped))
            return rates;
        // Held over the rate change and the read together, so that the read happens at the rate
        // just set; each rate takes the hold anew.
        const servo::LineHold hold = transactor.Hold();
        const servo::PortResult set = transactor.SetBitRate(rate.bitsPerSecond);
        if (set.status == Status::PortError) {  // a rate the port cannot run: the scan names it
            rates.push_back(rate.bitsPerSecond);
            continue;
        }
        // A failed rate change is passed on as if it were the answer, so the checks below handle
        // both cases.
        const servo::Result<int> answer =
                set.ok() ? servo::ReadServoId(transactor) : servo::Result<int>{set.status, 0, set.systemError};
        if (answer.status == Status::NoAnswer)
            continue;
        // The status left in the survey makes SurveyRobotLine skip the scan, so the rates gathered
        // so far are dropped.
        if (session::IsPortDown(answer.status)) {
            survey.status = answer.status;
            survey.systemError = answer.systemError;
            return {};
        }
        rates.push_back(rate.bitsPerSecond);
    }
    return rates;
}

}  // namespace

LineSurvey SurveyRobotLine(const OpenRobotLine& line, const tasks::StopRequest& stop, bool& stopped)
{
    LineSurvey survey;
    survey.line = line.name;
    survey.port = line.opened->PortName();
    session::ServoSession& session = line.opened->Session();
    const std::vector<int> rates = RatesToScan(line, survey, stop, stopped);
    // Without a scan nothing else puts the line back to its own rate after the tries above; with
    // one, finalBitRate asks for it.
    if (survey.status != Status::Ok || stopped || rates.empty()) {
        const servo::LineHold hold = session.Line().Hold();
        session.Line().SetBitRate(line.bitRate);
        return survey;
    }
    session::ScanRequest request;
    request.bitRates = rates;
    request.finalBitRate = line.bitRate;
    // Also sets stopped, which is how the caller learns that the scan was cut short.
    request.progress = [&](const session::ScanProgress&) { return !Stop(stop, stopped); };
    session::ScanReport report = session::ScanLine(session, request);
    survey.found = std::move(report.found);
    survey.badProbes = std::move(report.badProbes);
    survey.ratesWithoutEcho = std::move(report.ratesWithoutEcho);
    survey.refusedRates = std::move(report.refusedRates);
    survey.status = report.status;
    survey.systemError = report.systemError;
    return survey;
}

namespace {

JointCheck CheckJoint(const Joint& joint, const LineSurvey& survey, bool stopped)
{
    JointCheck check{joint.declared.name,
                     joint.declared.line,
                     {joint.declared.id, joint.bitRate},
                     JointState::NotChecked,
                     {},
                     {}};
    // A survey that ended early cannot show that a servo is missing. A stop on one line counts for
    // the whole check, so then every joint stays NotChecked.
    if (stopped || survey.failed())
        return check;
    bool answered = false;
    for (const session::FoundServo& found : survey.found) {
        if (found.id != joint.declared.id)
            continue;
        if (found.bitRate == joint.bitRate)
            answered = true;
        else
            check.sameIdElsewhere.push_back({found.id, found.bitRate});
    }
    // A joint with ID 3 at 1250000 whose servo is found only at 115200 is Missing, with {3,
    // 115200} in sameIdElsewhere. Found at both rates, it is InTheWay.
    if (!answered) {
        check.state = JointState::Missing;
        // A bad answer at the joint's exact address is noted, which tells it from plain silence.
        for (const session::BadProbe& bad : survey.badProbes)
            if (bad.id == joint.declared.id && bad.bitRate == joint.bitRate)
                check.badAnswer = bad.status;
        return check;
    }
    check.state = check.sameIdElsewhere.empty() ? JointState::InPlace : JointState::InTheWay;
    return check;
}

// All three of line, ID and rate must match, so a joint's ID found at another rate is listed here
// as well as in the joint's sameIdElsewhere.
std::vector<session::ServoAddress> NotJoints(const Robot& robot, const LineSurvey& survey)
{
    std::vector<session::ServoAddress> others;
    for (const session::FoundServo& found : survey.found) {
        const bool isJoint = std::any_of(robot.joints.begin(), robot.joints.end(), [&](const Joint& joint) {
            return joint.declared.line == survey.line && joint.declared.id == found.id &&
                   joint.bitRate == found.bitRate;
        });
        if (!isJoint)
            others.push_back({found.id, found.bitRate});
    }
    return others;
}

}  // namespace

bool LineSurvey::failed() const { return status != Status::Ok; }

bool RobotCheck::LineFailed() const
{
    return std::any_of(lines.begin(), lines.end(), [](const LineSurvey& line) { return line.failed(); });
}

bool RobotCheck::AllInPlace() const
{
    return !stopped && !LineFailed() && std::all_of(joints.begin(), joints.end(), [](const JointCheck& joint) {
        return joint.state == JointState::InPlace;
    });
}

RobotCheck CheckRobot(const Robot& robot, RobotLines& lines, const tasks::StopRequest& stop)
{
    const std::vector<OpenRobotLine>& open = lines.All();
    RobotCheck check;
    check.lines.resize(open.size());
    // Not vector<bool>: it packs its elements into shared bytes, and lines writing neighbouring
    // flags at once would race.
    std::vector<char> stopped(open.size(), 0);
    OnEachLine(open.size(), [&](std::size_t i) {
        bool lineStopped = false;
        check.lines[i] = SurveyRobotLine(open[i], stop, lineStopped);
        stopped[i] = lineStopped;
    });
    check.stopped = std::any_of(stopped.begin(), stopped.end(), [](char s) { return s != 0; });
    for (LineSurvey& survey : check.lines)
        survey.notJoints = NotJoints(robot, survey);
    for (const Joint& joint : robot.joints) {
        // The result is used without a check for end(), so lines must include the line of every
        // joint of this robot.
        const auto survey = std::find_if(check.lines.begin(), check.lines.end(),
                                         [&](const LineSurvey& line) { return line.line == joint.declared.line; });
        check.joints.push_back(CheckJoint(joint, *survey, check.stopped));
    }
    return check;
}

}  // namespace torvane::robot
