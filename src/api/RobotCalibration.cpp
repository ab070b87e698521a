// Robot::Calibration, RecordZero, RecordRange, Calibrate and WriteLimits.
#include <algorithm>

#include "Conversations.h"
#include "RobotErrors.h"
#include "RobotImpl.h"
#include "Throw.h"
#include "robot/CalibrateByHand.h"
#include "robot/CalibrationStore.h"
#include "robot/HandCalibration.h"
#include "robot/JointLimits.h"
#include "torvane/Robot.hpp"

namespace torvane {
namespace {

CalibrationEntry EntryOf(const robot::JointCalibration& calibration)
{
    // The values go in by position, so reordering the fields of CalibrationEntry would mix them
    // up, without a compile error where the types agree.
    return {calibration.zero,        calibration.low,        calibration.high,     calibration.when,
            calibration.servo.robot, calibration.servo.line, calibration.servo.id, calibration.servo.bitRate};
}

// The sentence of `notes` about `joint`: each starts with the joint's name.
std::string NoteOf(const std::vector<std::string>& notes, const std::string& joint)
{
    // The colon is part of the match: for the joint "arm" a note starting "arm:" fits and one
    // starting "arm2:" does not. rfind from position 0 can match only at the start. Without a
    // match the result is an empty string.
    const auto note = std::find_if(notes.begin(), notes.end(),
                                   [&](const std::string& text) { return text.rfind(joint + ":", 0) == 0; });
    return note == notes.end() ? std::string() : *note;
}

// The robot with the calibration file as it is now; when it cannot be read
// again, the entries recorded put into what was known.
api::KnownRobot Recalibrated(const api::KnownRobot& known, const robot::CalibrationReport& report)
{
    // Starts from what was known, so the fallback has only to lay the recorded joints over it. A
    // successful read replaces the whole set, entries of joints this call did not touch included.
    robot::Calibrations held = known.held;
    try {
        held = robot::ReadCalibrationFile(report.file).value_or(robot::Calibrations{});
    } catch (const robot::CalibrationError&) {
        for (const robot::RecordedJoint& recorded : report.recorded)
            held[recorded.joint] = recorded.calibration;
    }
    return {robot::RobotOf(known.robot.file, held), held};
}

// Throws when nothing was recorded; the record of what was.
CalibrationRecord Checked(const api::RobotState& state, const robot::CalibrationReport& report)
{
    // The order decides which exception the caller sees: a stop first, then a failed exchange,
    // then a refusal. The record is built only when none of them holds.
    state.ThrowIfStopped(report.stopped);
    if (report.failure)
        api::ThrowJointFailure(state.Current(), *report.failure, {});
    if (report.refusal) {
        // A check-words refusal keeps its own kind of error; any other refusal is reported as a
        // file error that names the calibration file.
        if (api::IsCheckWordsRefusal(*report.refusal))
            api::ThrowRefusal(*report.refusal);
        throw FileError({.kind = ErrorKind::FileError,
                         .status = "file",
                         .problem = *report.refusal,
                         .file = report.file.string()});
    }
    CalibrationRecord record{report.file, {}, report.refused, report.warnings, report.freed};
    for (const robot::RecordedJoint& recorded : report.recorded)
        record.recorded.push_back({recorded.joint, EntryOf(recorded.calibration)});
    return record;
}

// What a calibration recorded, the robot working with it from now on.
CalibrationRecord Learnt(api::RobotState& state, const robot::CalibrationReport& report)
{
    // This comes before Checked(), which may throw: joints recorded before a stop or a failure are
    // in use from now on even though the caller gets an exception. With nothing recorded the file
    // is not read again.
    if (!report.recorded.empty())
        state.Learn(Recalibrated(state.Known(), report));
    return Checked(state, report);
}

std::vector<LimitsChange> Changes(const robot::LimitsReport& report)
{
    std::vector<LimitsChange> changes;
    for (const robot::JointLimitsChange& change : report.joints)
        changes.push_back({change.joint,
                           change.line,
                           change.id,
                           {change.before.low, change.before.high},
                           {change.after.low, change.after.high},
                           change.written,
                           change.notes});
    return changes;
}

// Throws for a refusal (nothing written) or a failure (naming the joints
// written before it, and `before`: what was done before the limits).
std::vector<LimitsChange> CheckedLimits(const robot::Robot& robot, const robot::LimitsReport& report,
                                        const std::string& before = {})
{
    if (report.refusal)
        api::ThrowRefusal(before + *report.refusal);
    if (report.failure) {
        std::string written;
        // With joints a and b written before c fails, written becomes "a, b" and the problem ends
        // "(the limiters of a, b were written before)". If no joint was written, the remark is
        // left out.
        for (const robot::JointLimitsChange& change : report.joints)
            if (change.written)
                written += (written.empty() ? "" : ", ") + change.joint;
        ErrorFields fields = api::JointFailureFields(robot, *report.failure);
        if (!written.empty())
            fields.problem += " (the limiters of " + written + " were written before)";
        fields.problem = before + fields.problem;
        ThrowError(std::move(fields));
    }
    return Changes(report);
}

}  // namespace

RobotCalibration Robot::Calibration() const
{
    // The joints, the held entries and the notes all come from this one copy, so they agree with
    // each other even if a calibration is learnt meanwhile.
    const api::KnownRobot known = api::StateOf(impl_.get()).Known();
    RobotCalibration calibration{known.robot.calibrationFile, {}, {}};
    for (const robot::Joint& joint : known.robot.joints) {
        const std::string& name = joint.declared.name;
        calibration.joints.push_back(
                {name, joint.calibration ? std::optional(EntryOf(*joint.calibration)) : std::nullopt});
        // An entry held for a joint that did not take it up is listed here as well, with the note
        // about that joint. A joint with no entry at all shows only as an empty optional in
        // joints.
        if (const auto held = known.held.find(name); held != known.held.end() && !joint.calibration)
            calibration.notApplied.push_back({name, EntryOf(held->second), NoteOf(known.robot.calibrationNotes, name)});
    }
    return calibration;
}

CalibrationRecord Robot::RecordZero(const std::vector<std::string>& joints)
{
    api::RobotState& state = api::StateOf(impl_.get());
    // Held to the end of the method, so no other call gets the lines meanwhile. Throws when the
    // robot is closed or its control loop runs.
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    // Checked before the exchange, so a misspelt name throws with nothing sent.
    api::CheckJointNames(state.Current(), joints);
    return Learnt(state, robot::RecordZero(state.Current(), use->lines, joints));
}

CalibrationRecord Robot::RecordRange(const std::vector<std::string>& joints, const RangeUntil& until)
{
    api::RobotState& state = api::StateOf(impl_.get());
    // Calling an empty until would fail in the middle of a recording, so it is turned away before
    // the lines are claimed.
    if (!until)
        api::ThrowInvalidArgument("until", "{}", "a range is recorded until a call says enough; nothing was sent");
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    api::CheckJointNames(state.Current(), joints);
    // Shared by the two lambdas: the listener refills it with each round, and the other hands the
    // latest round to until. Both hold it by reference, so it has to live until RecordRange
    // returns. If until is asked before a first round, it gets an empty list.
    std::vector<RangeRow> rows;
    const robot::RangeListener listener = [&](const std::vector<robot::RangeRow>& round) {
        rows.clear();
        for (const robot::RangeRow& row : round)
            rows.push_back(api::PublicRow(row));
    };
    // The last argument lets a Close() on another thread end the recording, as does the caller's
    // own stop.
    return Learnt(state, robot::RecordRange(
                                 state.Current(), use->lines, joints, [&] { return until(rows); }, listener,
                                 state.StopRequest()));
}

HandCalibrationReport Robot::Calibrate(CalibrationConversation& conversation, const HandCalibrationOptions& options)
{
    api::RobotState& state = api::StateOf(impl_.get());
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    api::CheckJointNames(state.Current(), options.joints);
    api::HandConversation person(conversation);
    const robot::HandCalibrationReport report =
            robot::CalibrateByHand(state.Current(), use->lines, person,
                                   {options.joints, options.zeroOnly, options.writeLimits}, state.StopRequest());
    // Tested before Learnt(), so this way out leaves the known calibration as it was. A refusal
    // text, when there is one, takes the place of the default sentence.
    if (report.inputEnded)
        throw Refused({.kind = ErrorKind::Refused,
                       .status = "input-ended",
                       .problem = report.calibration.refusal.value_or("input ended; nothing was recorded")});
    // Learnt() throws for a stopped, failed or refused calibration, so the limits below are looked
    // at only after one that passed.
    HandCalibrationReport result{Learnt(state, report.calibration), std::nullopt};
    // Without a limits report result.limits stays empty. By now the calibration has been accepted,
    // so an error about the limits opens by saying where it was recorded.
    if (report.limits)
        result.limits = CheckedLimits(state.Current(), *report.limits,
                                      "the calibration was recorded in " + report.calibration.file.string() + "; ");
    return result;
}

std::vector<LimitsChange> Robot::WriteLimits(const LimitsOptions& options)
{
    api::RobotState& state = api::StateOf(impl_.get());
    // A dry run claims the lines too, and needs the control loop stopped just as a real one does.
    // In the result, written tells for each joint whether its limits were changed.
    const api::RobotUse use = state.Use(api::RobotState::Loop::Inactive);
    api::CheckJointNames(state.Current(), options.joints);
    return CheckedLimits(state.Current(),
                         robot::WriteJointLimits(state.Current(), use->lines, {options.joints, options.dryRun}));
}

}  // namespace torvane
