// Robot::Check: the robot layer's check as data.
#include <algorithm>

#include "Conversions.h"
#include "RobotErrors.h"
#include "RobotImpl.h"
#include "robot/RobotCheck.h"
#include "servo/session/FailureWords.h"
#include "torvane/Robot.hpp"

namespace torvane {
namespace {

using servo::Status;

JointState PublicState(robot::JointState state)
{
    switch (state) {
    case robot::JointState::InPlace:
        return JointState::InPlace;
    case robot::JointState::Missing:
        return JointState::Missing;
    case robot::JointState::InTheWay:
        return JointState::InTheWay;
    case robot::JointState::NotChecked:
        // NotChecked and a value the switch does not know both come out as NotChecked, so an
        // unknown state cannot count as in place.
        break;
    }
    return JointState::NotChecked;
}

std::string RateList(const std::vector<int>& rates)
{
    // The rates 1000000 and 115200 give "1000000, 115200 bit/s". An empty list would give the unit
    // alone, which is why FailureOf asks for an entry first.
    std::string text;
    for (const int rate : rates)
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text + " bit/s";
}

std::optional<ErrorFields> FailureOf(const robot::LineSurvey& survey)
{
    if (!survey.failed())
        return std::nullopt;
    std::string problem;
    // The rates are named only for a missing echo with at least one rate noted. In other cases
    // problem stays empty, and the status's own words are used.
    if (survey.status == Status::NoEcho && !survey.ratesWithoutEcho.empty())
        problem = servo::Describe(Status::NoEcho) + " (no probe at " + RateList(survey.ratesWithoutEcho) +
                  " got its echo)";
    return api::LineFailureFields(survey.line, survey.port, survey.status, survey.systemError, problem);
}

LineCheck LineCheckOf(const robot::LineSurvey& survey)
{
    // Filled by position: the three empty lists are completed by the loops below, the other fields
    // are final here.
    LineCheck line{survey.line, survey.port, {}, api::AddressesOf(survey.notJoints), {}, {}, FailureOf(survey)};
    for (const session::FoundServo& found : survey.found)
        line.found.push_back({found.id, found.bitRate});
    for (const session::BadProbe& bad : survey.badProbes)
        line.badProbes.push_back({bad.id, bad.bitRate, session::StatusWord(bad.status)});
    for (const session::RefusedRate& refused : survey.refusedRates)
        line.skippedRates.push_back({refused.bitRate, api::SystemError(refused.systemError)});
    return line;
}

}  // namespace

bool RobotCheck::AllInPlace() const
{
    // A failed line spoils the result even when the joints are in place. all_of is true for an
    // empty list, so a check without lines and joints passes.
    return std::all_of(lines.begin(), lines.end(), [](const LineCheck& line) { return !line.failure; }) &&
           std::all_of(joints.begin(), joints.end(),
                       [](const JointCheck& joint) { return joint.state == JointState::InPlace; });
}

int RobotCheck::ExitStatus() const
{
    // A failed line outranks a joint: with one failed line and one missing joint the status is
    // that of PortError. Without a failed line, any joint not in place, one in the way included,
    // gives that of NoAnswer.
    if (std::any_of(lines.begin(), lines.end(), [](const LineCheck& line) { return line.failure.has_value(); }))
        return ExitStatusOf(ErrorKind::PortError);
    return AllInPlace() ? 0 : ExitStatusOf(ErrorKind::NoAnswer);
}

RobotCheck Robot::Check()
{
    api::RobotState& state = api::StateOf(impl_.get());
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    const robot::RobotCheck check = robot::CheckRobot(state.Current(), use->lines, state.StopRequest());
    // Throws for a check cut short, so a partial result is not handed out as a whole one.
    state.ThrowIfStopped(check.stopped);
    RobotCheck result;
    // The port comes from the opened line, not from the check. A joint without a bad answer gets
    // an empty word.
    for (const robot::JointCheck& joint : check.joints)
        result.joints.push_back({joint.joint, joint.line, api::LineInfoOf(state, joint.line).port, joint.servo.id,
                                 joint.servo.bitRate, PublicState(joint.state), api::AddressesOf(joint.sameIdElsewhere),
                                 joint.badAnswer ? session::StatusWord(*joint.badAnswer) : std::string()});
    for (const robot::LineSurvey& survey : check.lines)
        result.lines.push_back(LineCheckOf(survey));
    return result;
}

}  // namespace torvane
