/*
 * Builds the public errors for what goes wrong in the robot layer. Joint and line failures both
 * start from the fields of a failed exchange and then get a prefix that says where it happened;
 * callers may take these fields and reword them before throwing. Refusals go through ThrowRefusal,
 * which picks the error type from the refusal's text alone. Nothing is stored between calls.
 */
#include "RobotErrors.h"

#include "Conversions.h"
#include "Throw.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/LineOpening.h"

namespace torvane::api {
namespace {

using servo::Status;

constexpr const char* kNothingSent = "nothing was sent";

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size is compared first: for a text shorter than the ending the subtraction would wrap
    // round to a huge position.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

ErrorFields FileFields(const std::string& problem, const std::filesystem::path& file, const std::string& field)
{
    return {.kind = ErrorKind::FileError, .status = "file", .problem = problem, .file = file.string(), .field = field};
}

}  // namespace

ErrorFields JointFailureFields(const robot::Robot& robot, const robot::JointFailure& failure,
                               const std::string& problem)
{
    const robot::Joint* joint = robot.JointNamed(failure.joint);
    std::optional<session::ServoAddress> servo;
    // A joint the robot does not know leaves servo empty; the failure is still reported, under the
    // joint's name.
    if (joint)
        servo = session::ServoAddress{joint->declared.id, joint->bitRate};
    ErrorFields fields = ExchangeFailureFields(failure.port, servo, failure.status, failure.systemError, problem);
    // For the joint "elbow" on the line "left" the problem starts "elbow (line left): ".
    fields.problem = failure.joint + " (line " + failure.line + "): " + fields.problem;
    fields.joint = failure.joint;
    fields.line = failure.line;
    // The hint to list servos is swapped for the one that suits a whole robot; other hints stay.
    if (fields.hint == Hint::ListServos)
        fields.hint = Hint::CheckRobot;
    return fields;
}

void ThrowJointFailure(const robot::Robot& robot, const robot::JointFailure& failure, const std::string& problem)
{
    ThrowError(JointFailureFields(robot, failure, problem));
}

ErrorFields LineFailureFields(const std::string& line, const std::string& port, Status status, int systemError,
                              const std::string& problem)
{
    ErrorFields fields = ExchangeFailureFields(port, std::nullopt, status, systemError, problem);
    fields.problem = "line " + line + ": " + fields.problem;
    fields.line = line;
    return fields;
}

void ThrowLinesNotOpened(const robot::LinesOpening& opening)
{
    // These are the fields shared by all causes; the switch below changes only what differs for
    // one of them.
    ErrorFields fields{.kind = ErrorKind::PortError,
                       .status = session::StatusWord(opening.status),
                       .problem = opening.message,
                       .port = opening.port,
                       .code = SystemError(opening.systemError),
                       .line = opening.line};
    switch (opening.problem) {
    case robot::LinesProblem::BadOverride:
        fields.kind = ErrorKind::InvalidValue;
        fields.problem += "; nothing was sent";
        break;
    case robot::LinesProblem::OpenFailed:
        // The system error picks the word here, in place of the opening's status. Only "missing"
        // gets a remedy and a hint.
        fields.status = tasks::OpenFailureStatus(opening.systemError);
        if (fields.status == "missing") {
            fields.remedy = "plug the line's adapter in";
            fields.hint = Hint::LinePort;
        }
        break;
    case robot::LinesProblem::SameAdapter:
        fields.status = "same-adapter";
        break;
    case robot::LinesProblem::RateRefused:
    case robot::LinesProblem::NoEcho:
    case robot::LinesProblem::None:
        fields.remedy = session::SharedRemedy(opening.status);
        break;
    }
    ThrowError(std::move(fields));
}

void ThrowRobotFileError(const robot::RobotFileError& error)
{
    ThrowError(FileFields(error.what(), error.file(), error.field()));
}

void ThrowCalibrationError(const robot::CalibrationError& error)
{
    ThrowError(FileFields(error.what(), error.file(), error.field()));
}

bool IsCheckWordsRefusal(const std::string& refusal)
{
    // Looks anywhere in the text, not just at its start, because a caller may put words in front,
    // as CheckedLimits does.
    return refusal.find(session::CheckWordsMoveRefusal()) != std::string::npos ||
           refusal.find(session::CheckWordsRefusal()) != std::string::npos;
}

void ThrowRefusal(const std::string& refusal, const std::string& joint)
{
    if (IsCheckWordsRefusal(refusal))
        throw Refused({.kind = ErrorKind::Refused, .status = "check-words", .problem = refusal, .joint = joint});
    // A refusal "no such joint" goes out as "no such joint; nothing was sent". One that already
    // ends so, or with "nothing was sent but reads", is left alone, so the remark is not doubled
    // or contradicted.
    const bool said = EndsWith(refusal, kNothingSent) || EndsWith(refusal, "nothing was sent but reads");
    throw InvalidValue({.kind = ErrorKind::InvalidValue,
                        .status = session::StatusWord(Status::InvalidValue),
                        .problem = said ? refusal : refusal + "; " + kNothingSent,
                        .joint = joint});
}

void CheckJointNames(const robot::Robot& robot, const std::vector<std::string>& names)
{
    // The first unknown name throws; an empty list passes.
    for (const std::string& name : names)
        if (!robot.JointNamed(name))
            ThrowRefusal(robot::NoSuchJoint(robot, name));
}

}  // namespace torvane::api
