// Robot::Activate, Write, Read and Deactivate: the robot layer's control loop
// on the robot's own lines.
#include "Conversions.h"
#include "RadianAngles.h"
#include "RobotErrors.h"
#include "RobotImpl.h"
#include "robot/ControlLoop.h"
#include "servo/Silence.h"
#include "servo/session/FailureWords.h"
#include "torvane/Robot.hpp"

namespace torvane {
namespace {

using servo::Status;

// A joint named, with its line and servo.
ErrorFields AtJoint(const api::RobotState& state, ErrorFields fields, const std::string& name)
{
    // The name is set even when the robot has no such joint; line, port, id and rate then stay as
    // they came in.
    fields.joint = name;
    if (const robot::Joint* joint = state.Current().JointNamed(name)) {
        fields.line = joint->declared.line;
        fields.port = api::LineInfoOf(state, joint->declared.line).port;
        fields.id = joint->declared.id;
        fields.rate = joint->bitRate;
    }
    return fields;
}

// The check before the start found a joint out of place, or a line failed.
[[noreturn]] void ThrowNotInPlace(const api::RobotState& state, const robot::ActivateReport& report)
{
    const std::string problem = report.message;
    // Lines are looked at before joints, and the first failed one is thrown. Its status and system
    // error are kept, but the report's message replaces the sentence built from them.
    for (const robot::LineSurvey& line : report.check->lines)
        if (line.failed()) {
            ErrorFields fields = api::LineFailureFields(line.line, line.port, line.status, line.systemError);
            fields.problem = problem;
            ThrowError(std::move(fields));
        }
    for (const robot::JointCheck& joint : report.check->joints) {
        if (joint.state == robot::JointState::InPlace)
            continue;
        // In the way is a refusal that lists the servos with the same id elsewhere. Missing and
        // not checked are both told as no answer, with the hint to check the robot.
        const bool inTheWay = joint.state == robot::JointState::InTheWay;
        ErrorFields fields{.kind = inTheWay ? ErrorKind::Refused : ErrorKind::NoAnswer,
                           .status = inTheWay ? "in-the-way" : session::StatusWord(Status::NoAnswer),
                           .problem = problem,
                           .remedy = inTheWay ? std::string() : session::SharedRemedy(Status::NoAnswer),
                           .hint = inTheWay ? Hint::None : Hint::CheckRobot,
                           .servos = api::AddressesOf(joint.sameIdElsewhere)};
        ThrowError(AtJoint(state, std::move(fields), joint.joint));
    }
    // Reached when the check holds neither a failed line nor a joint out of place. The function
    // must not return, so the message goes out as a refusal.
    api::ThrowRefusal(problem);
}

[[noreturn]] void ThrowNotActivated(api::RobotState& state, const robot::ActivateReport& report)
{
    switch (report.problem) {
    case robot::ActivateProblem::NotInPlace:
        // Needs no break, since ThrowNotInPlace does not return.
        ThrowNotInPlace(state, report);
    case robot::ActivateProblem::ExchangeFailed: {
        ErrorFields fields = api::JointFailureFields(state.Current(), *report.failure);
        fields.problem = report.message;
        ThrowError(std::move(fields));
    }
    case robot::ActivateProblem::NotArrived:
        ThrowError(AtJoint(state, {.kind = ErrorKind::Refused, .status = "not-arrived", .problem = report.message},
                           report.joint));
    case robot::ActivateProblem::Stopped:
        // With true this throws each time, either as closed or as Stopped, so control does not go
        // on to the default case.
        state.ThrowIfStopped(true);
        [[fallthrough]];
    default:
        api::ThrowRefusal(report.message);
    }
}

}  // namespace

JointAngles Robot::Activate(const ActivateOptions& options)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    // The names of the start pose are checked before a loop is made, so an unknown joint throws
    // with nothing sent.
    if (options.start) {
        std::vector<std::string> names;
        for (const auto& [joint, degrees] : *options.start)
            names.push_back(joint);
        api::CheckJointNames(state.Current(), names);
    }
    // Built aside and stored in use->loop only after it has started. When activation fails it is
    // destroyed with this local, and the robot stays inactive, because Use() goes by whether that
    // pointer is set.
    auto loop = std::make_unique<robot::ControlLoop>(state.Current());
    robot::ActivateRequest request;
    request.start = options.start;
    request.readByFreeing = options.readByFreeing;
    request.stop = state.StopRequest();
    const robot::ActivateReport report = loop->Activate(use->lines, request);
    if (!report.ok())
        ThrowNotActivated(state, report);
    use->loop = std::move(loop);
    // Keeps what active() tells in step with use->loop; the two have to change together, here and
    // in Deactivate().
    state.SetActive(true);
    JointAngles before;
    for (const robot::JointReading& joint : report.before)
        before[joint.joint] = joint.degrees;
    return before;
}

std::vector<std::string> Robot::Write(const JointAngles& degrees)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const api::RobotUse use = state.Use(api::RobotState::Loop::Active);
    // Use() with Loop::Active has already thrown if there is no loop, so the pointer needs no test
    // here.
    const robot::WriteReport report = use->loop->Write(degrees);
    if (report.refusal)
        api::ThrowRefusal(*report.refusal);
    if (report.failure)
        api::ThrowJointFailure(state.Current(), *report.failure,
                               servo::DescribeTickFailure(report.failure->status, report.failure->systemError));
    // Missed joints are handed back as data; only a refusal or a failure throws.
    return report.missed;
}

std::vector<std::string> Robot::WriteRadians(const JointAngles& radians)
{
    return Write(api::DegreesOfRadians(radians));
}

std::vector<JointSample> Robot::Read() const
{
    const api::RobotUse use = api::StateOf(impl_.get()).Use();
    std::vector<JointSample> samples;
    // An inactive robot gives an empty list instead of the error that Write() throws; a closed one
    // still throws, in Use().
    if (!use->loop)
        return samples;
    for (const robot::JointSample& joint : use->loop->Read())
        samples.push_back({joint.joint, joint.position, joint.degrees, joint.radians, joint.age});
    return samples;
}

void Robot::Deactivate(const DeactivateOptions& options)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const api::RobotUse use = state.Use();
    // An inactive robot returns quietly, so a second call does nothing.
    if (!use->loop)
        return;
    const robot::DeactivateReport report = use->loop->Deactivate({options.free});
    // The loop is dropped and the robot marked inactive before a failure is thrown, so after that
    // error the robot no longer counts as active and Activate() is open to it again.
    use->loop.reset();
    state.SetActive(false);
    if (report.failure)
        api::ThrowJointFailure(state.Current(), *report.failure);
}

}  // namespace torvane
