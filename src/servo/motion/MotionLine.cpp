/*
 * Checks targets against the limiter ranges read from the servos and sends group commands over the
 * line. CheckOnLine reads the ranges and compares the frames' targets with them; MoveGroup runs
 * that check before it sends anything, while FreeGroup sends without it. Both send through
 * EachServo, which keeps one HeldLineOutput for the whole group and stops at the first servo that
 * fails.
 */
#include "servo/motion/MotionLine.h"

#include "servo/Commands.h"
#include "servo/Frames.h"

namespace torvane::motion {

using servo::Result;
using servo::Status;

using session::ServoSession;

// Ends at the first problem, told apart by what it fills in: failedId and the status for a failed
// read, checkWordsFailedId for a block that yields no limiter range, refusal for a target the
// range does not allow.
LineCheck CheckOnLine(ServoSession& session, int bitRate, const std::vector<int>& ids,
                      const std::vector<MotionFrame>& frames, const Motion& namingMotion)
{
    LineCheck check;
    for (const int id : ids) {
        const Result<servo::ParameterBlock> block = session.ReadBlock({id, bitRate});
        if (!block.ok()) {
            check.failedId = id;
            check.status = block.status;
            check.systemError = block.systemError;
            return check;
        }
        const std::optional<servo::LimiterRange> range = servo::LimiterRangeOf(block.value);
        if (!range) {
            check.checkWordsFailedId = id;
            return check;
        }
        check.servos.push_back({id, *range});
    }
    for (std::size_t index = 0; index < frames.size(); ++index)
        for (const ServoOnLine& servo : check.servos) {
            // A servo the frame leaves out holds its earlier target, which was checked with the
            // frame that set it.
            const auto target = frames[index].positions.find(servo.id);
            if (target == frames[index].positions.end())
                continue;
            if (auto refusal = servo::CheckWithinLimiters(target->second, servo.range)) {
                const std::string frame = namingMotion.frames.empty() ? "" : ", " + FrameNaming(namingMotion, index);
                check.refusal = "servo " + std::to_string(servo.id) + frame + ": " + *refusal;
                return check;
            }
        }
    return check;
}

LineCheck CheckMotionOnLine(ServoSession& session, const Motion& motion)
{
    return CheckOnLine(session, motion.rate, motion.ServoIds(), motion.frames, motion);
}

// ready_ is worked out from hold_, and hold_ from line_, so the class must declare them in this
// order. Without the hold the bit rate is left alone, and the commands below report Busy instead
// of sending.
HeldLineOutput::HeldLineOutput(ServoSession& session, int bitRate)
    : line_(session.Line()),
      hold_(line_.Hold()),
      ready_(hold_ ? line_.SetBitRate(bitRate) : servo::PortResult{Status::Busy, 0, 0})
{}

Result<int> HeldLineOutput::SendTarget(int id, int target)
{
    if (!ready_.ok())
        return {ready_.status, 0, ready_.systemError};
    return servo::SendPosition(line_, id, target);
}

Status HeldLineOutput::SetSpeed(int id, int value)
{
    return ready_.ok() ? servo::WriteSpeed(line_, id, value) : ready_.status;
}

Status HeldLineOutput::SetStretch(int id, int value)
{
    return ready_.ok() ? servo::WriteStretch(line_, id, value) : ready_.status;
}

Result<int> HeldLineOutput::Free(int id) { return SendTarget(id, servo::kFreeRequest); }

namespace {

template <class Send>
GroupMoveResult EachServo(GroupMoveResult result, ServoSession& session, int bitRate, const std::vector<int>& ids,
                          Send send)
{
    HeldLineOutput output(session, bitRate);
    for (const int id : ids) {
        const Result<int> reported = send(output, id);
        if (!reported.ok()) {
            result.failedId = id;
            result.status = reported.status;
            result.systemError = reported.systemError;
            return result;
        }
        result.reported[id] = reported.value;
    }
    return result;
}

}  // namespace

GroupMoveResult MoveGroup(ServoSession& session, int bitRate, const GroupMove& move)
{
    std::vector<int> ids;
    for (const auto& [id, target] : move.targets)
        ids.push_back(id);
    GroupMoveResult result;
    // The move is checked as a single frame, whose duration of 1 plays no part. The empty naming
    // motion keeps the frame out of a refusal: "servo 3: ...".
    result.check = CheckOnLine(session, bitRate, ids, {MotionFrame{{}, 1, move.targets, {}, {}, Ease::Linear}}, {});
    if (!result.check.ok())
        return result;
    // Speed and stretch precede the servo's target, so that the move starts with them set. A
    // failure leaves the servos before it already commanded; result.reported lists them.
    return EachServo(std::move(result), session, bitRate, ids, [&move](HeldLineOutput& output, int id) {
        if (move.speed)
            if (const Status status = output.SetSpeed(id, *move.speed); status != Status::Ok)
                return Result<int>{status};
        if (move.stretch)
            if (const Status status = output.SetStretch(id, *move.stretch); status != Status::Ok)
                return Result<int>{status};
        return output.SendTarget(id, move.targets.at(id));
    });
}

GroupMoveResult FreeGroup(ServoSession& session, int bitRate, const std::vector<int>& ids)
{
    return EachServo(GroupMoveResult{}, session, bitRate, ids,
                     [](HeldLineOutput& output, int id) { return output.Free(id); });
}

}  // namespace torvane::motion
