// Robot::Setup: the robot's set-up from servos fresh from the factory.
#include "Conversations.h"
#include "Conversions.h"
#include "RobotErrors.h"
#include "RobotImpl.h"
#include "Throw.h"
#include "robot/RobotSetup.h"
#include "servo/session/FailureWords.h"
#include "torvane/Robot.hpp"

namespace torvane {
namespace {

using servo::Status;

// Where the set-up ended, naming the joint it reached and its line.
[[noreturn]] void ThrowSetupEnd(const api::RobotState& state, const robot::SetupReport& report)
{
    // May be null when the report names no joint of this robot; line and port then stay unset.
    const robot::Joint* joint = state.Current().JointNamed(report.joint);
    ErrorFields fields{.kind = api::KindOf(report.status),
                       .status = session::StatusWord(report.status),
                       .problem = report.problem,
                       .remedy = session::SharedRemedy(report.status),
                       .code = api::SystemError(report.systemError),
                       .servos = api::AddressesOf(report.answering),
                       .joint = report.joint};
    if (joint) {
        fields.line = joint->declared.line;
        fields.port = api::LineInfoOf(state, joint->declared.line).port;
    }
    // The fields above follow from the status alone, and the end corrects them. A Refused end
    // whose status KindOf maps to NoAnswer is thrown as Refused, while InvalidValue and PortError
    // keep their kind. The shared remedy belongs to the status, so it is cleared where the end is
    // the reason.
    switch (report.end) {
    case robot::SetupEnd::InputEnded:
        fields.kind = ErrorKind::Refused;
        fields.status = "input-ended";
        fields.remedy.clear();
        break;
    case robot::SetupEnd::Refused:
        if (fields.kind != ErrorKind::InvalidValue && fields.kind != ErrorKind::PortError)
            fields.kind = ErrorKind::Refused;
        fields.remedy.clear();
        break;
    default:
        break;
    }
    ThrowError(std::move(fields));
}

}  // namespace

// One turn covers the whole set-up, including the time the person takes to answer, so other calls
// on this robot wait until it ends. The joint names are checked before the conversation begins.
SetupReport Robot::Setup(Conversation& conversation, const std::vector<std::string>& joints)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    api::CheckJointNames(state.Current(), joints);
    api::SetupConversation person(conversation);
    const robot::SetupReport report =
            robot::SetUpRobot(state.Current(), use->lines, person, {joints}, state.StopRequest());
    // Tested before ok(), so that a stop becomes Stopped, or the PortError of Close(), and is not
    // reported by ThrowSetupEnd as the failure of a joint.
    state.ThrowIfStopped(report.end == robot::SetupEnd::Stopped);
    if (!report.ok())
        ThrowSetupEnd(state, report);
    return {report.placed, report.skipped};
}

}  // namespace torvane
