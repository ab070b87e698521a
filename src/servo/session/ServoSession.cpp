/*
 * Runs servo operations on one shared line, each under a hold that lasts until its final exchange,
 * and reports failures as status values. Most operations go through Prepare, which takes the hold
 * and sets the rate; probing finds the rate itself, and FollowTick keeps the rate the line already
 * has. Block changes all meet in ModifyBlock, which reads, checks, edits and writes within one
 * hold, so no other caller can get between the read and the write.
 */
#include "servo/session/ServoSession.h"

#include <chrono>
#include <functional>
#include <utility>

#include "servo/Frames.h"
#include "servo/RateTable.h"

namespace torvane::session {

using servo::AnswerByteOf;
using servo::EncodeParameter;
using servo::IdOfAnswer;
using servo::kFreeRequest;
using servo::LineHold;
using servo::ParameterBlock;
using servo::ParameterNamed;
using servo::PortResult;
using servo::ProbeAnswer;
using servo::ProbeBitRate;
using servo::ReadParameterBlock;
using servo::Result;
using servo::SendPosition;
using servo::Status;

namespace {

// The line held and put at an operation's rate; `failure` says why not.
struct Prepared {
    // Released when the Prepared is destroyed, so callers keep it in a named local until their
    // last exchange is over.
    LineHold hold;
    PortResult failure;

    bool ok() const { return failure.ok(); }
};

// The hold comes before the rate: set without it, the rate could be changed by another caller
// before the exchange. If setting the rate fails, the hold is still handed back and ends with the
// caller's Prepared.
Prepared Prepare(servo::Transactor& line, int bitRate)
{
    LineHold hold = line.Hold();
    if (!hold)
        return {std::move(hold), {Status::Busy, 0, 0}};
    const PortResult set = line.SetBitRate(bitRate);
    return {std::move(hold), set};
}

BlockWrite Written(WriteOutcome outcome, Status status = Status::Ok, int systemError = 0)
{
    BlockWrite write;
    write.outcome = outcome;
    write.status = status;
    write.systemError = systemError;
    return write;
}

ServoReading FailedReading(Status status, int systemError)
{
    ServoReading reading;
    reading.status = status;
    reading.systemError = systemError;
    return reading;
}

// The value is only a filler, 0 for an int, which could pass for a real reading; callers must look
// at the status first.
template <class T>
Result<T> Failed(const PortResult& failure)
{
    return {failure.status, T{}, failure.systemError};
}

template <class T, class U>
Result<T> Failed(const Result<U>& failure)
{
    return {failure.status, T{}, failure.systemError};
}

// Tells a step listener's member, when it is set.
template <class Listener, class... Arguments>
void Tell(const std::function<Listener>& listener, const Arguments&... arguments)
{
    // Calling an empty std::function throws, so unset members are skipped. A set one runs at once,
    // on the caller's thread and with the line still held.
    if (listener)
        listener(arguments...);
}

}  // namespace

ServoSession::ServoSession(servo::Port& port, servo::LineRules rules, servo::Pause pause)
    : line_(port, rules, std::move(pause))
{}

Result<ProbeAnswer> ServoSession::Probe(int fallbackBitRate)
{
    const LineHold hold = line_.Hold();
    if (!hold)
        return {Status::Busy};
    return ProbeBitRate(line_, fallbackBitRate);
}

Detection ServoSession::Detect(int fallbackBitRate, const StepListener& steps)
{
    const LineHold hold = line_.Hold();
    if (!hold)
        return {std::nullopt, FailedReading(Status::Busy, 0)};
    // Probe and reading share one hold. ReadAllHeld sets no rate, so it depends on the line being
    // at the found rate when the probe returns.
    const Result<ProbeAnswer> probe = ProbeBitRate(line_, fallbackBitRate);
    if (!probe.ok())
        return {std::nullopt, FailedReading(probe.status, probe.systemError)};
    Tell(steps.servoFound, probe.value);
    return {probe.value, ReadAllHeld({probe.value.id, probe.value.bitRate}, steps)};
}

// Ok means that the exchange worked, not that the block passes the check-word guard; ModifyBlock
// tests that separately with IsBlockWritable.
Result<ParameterBlock> ServoSession::ReadBlock(ServoAddress servo)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return Failed<ParameterBlock>(line.failure);
    return ReadParameterBlock(line_, servo.id);
}

ServoReading ServoSession::ReadAll(ServoAddress servo, const StepListener& steps)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return FailedReading(line.failure.status, line.failure.systemError);
    return ReadAllHeld(servo, steps);
}

// The caller must hold the line at the servo's rate. Steps run in a fixed order, and a failure
// keeps what was read before it: if the stretch read fails, the block and position are still in
// the result, beside the failing status.
ServoReading ServoSession::ReadAllHeld(ServoAddress servo, const StepListener& steps)
{
    ServoReading reading;
    const auto fail = [&reading](Status status, int systemError) {
        reading.status = status;
        reading.systemError = systemError;
        return reading;
    };
    const Result<ParameterBlock> block = ReadParameterBlock(line_, servo.id);
    if (!block.ok())
        return fail(block.status, block.systemError);
    reading.block = block.value;
    Tell(steps.blockRead, block.value);
    // A slave's reading ends with its block: none of the live requests below is sent to it.
    if (servo::DecodeParameter(block.value, ParameterNamed("slave")) != 0) {
        reading.outcome = ReadOutcome::ReadSlave;
        return reading;
    }
    // The position is the answer to a free request, so reading it also lets the servo go; one that
    // was holding a target stops holding it.
    const Result<int> position = SendPosition(line_, servo.id, kFreeRequest);
    if (!position.ok())
        return fail(position.status, position.systemError);
    reading.live.position = position.value;
    // The listener gets the same struct three times as it fills: position first, then stretch,
    // then speed. Fields not yet read still have their defaults.
    Tell(steps.liveRead, reading.live);
    const Result<int> stretch = servo::ReadStretch(line_, servo.id);
    if (!stretch.ok())
        return fail(stretch.status, stretch.systemError);
    reading.live.stretch = stretch.value;
    Tell(steps.liveRead, reading.live);
    const Result<int> speed = servo::ReadSpeed(line_, servo.id);
    if (!speed.ok())
        return fail(speed.status, speed.systemError);
    reading.live.speed = speed.value;
    Tell(steps.liveRead, reading.live);
    reading.outcome = ReadOutcome::Read;
    return reading;
}

// `change` edits a copy of the block just read and runs once, even for a dry run, but not when the
// read fails or the block is refused. Side effects placed in it, such as StepOffset's listener
// call, rely on that.
template <class Change>
BlockWrite ServoSession::ModifyBlock(ServoAddress servo, const char* operation, WriteMode mode, Change change)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return Written(WriteOutcome::ReadFailed, line.failure.status, line.failure.systemError);
    const Result<ParameterBlock> read = ReadParameterBlock(line_, servo.id);
    if (!read.ok())
        return Written(WriteOutcome::ReadFailed, read.status, read.systemError);
    // Checked before any edit, so a block that fails the guard is never written back; the listener
    // and the result get it as it was read.
    if (!servo::IsBlockWritable(read.value)) {
        if (servo::LineListener* listener = line_.Listener())
            listener->BlockRefused({std::chrono::system_clock::now(), servo.id, servo.bitRate, operation, read.value});
        BlockWrite refused = Written(WriteOutcome::NotWritable);
        refused.before = read.value;
        return refused;
    }
    ParameterBlock block = read.value;
    change(block);
    // WhenChanged compares whole blocks: programming values the servo already has gives equal
    // blocks and no write. A skipped write still counts as Done; only `written` shows that nothing
    // went out.
    const bool skip = mode == WriteMode::DryRun || (mode == WriteMode::WhenChanged && block == read.value);
    const Status written = skip ? Status::Ok : servo::WriteParameterBlock(line_, servo.id, block);
    BlockWrite result = Written(written == Status::Ok ? WriteOutcome::Done : WriteOutcome::WriteFailed, written);
    result.before = read.value;
    // The block as intended, filled in even when the write failed; it is not read back from the
    // servo.
    result.after = block;
    result.written = !skip && written == Status::Ok;
    return result;
}

BlockWrite ServoSession::Program(ServoAddress servo, const servo::ParameterValues& values, WriteMode mode)
{
    if (servo::CheckWritable(values))
        return Written(WriteOutcome::InvalidValue, Status::InvalidValue);
    return ModifyBlock(servo, "program", mode, [&](ParameterBlock& block) { servo::EncodeBlock(block, values); });
}

// An unlisted rate is refused before the line is touched. The exchange runs at the servo's present
// rate, and the line is not switched to the new one afterwards.
BlockWrite ServoSession::WriteRate(ServoAddress servo, int newBitRate)
{
    const auto rateCode = servo::RateCodeOf(newBitRate);
    if (!rateCode)
        return Written(WriteOutcome::InvalidValue, Status::InvalidValue);
    return ModifyBlock(servo, "rate", WriteMode::Always,
                       [&](ParameterBlock& block) { servo::SetRateCode(block, *rateCode); });
}

// Steps from the caller's currentOffset, not from the offset in the block read, so repeated steps
// need the last result's offset passed back in.
BlockWrite ServoSession::StepOffset(ServoAddress servo, int currentOffset, servo::OffsetStep step,
                                    const StepListener& steps)
{
    const int stepped = servo::SteppedOffset(currentOffset, step);
    // The block was read and passed the guard: the offset is stepped now,
    // whether or not the servo then takes it.
    BlockWrite result = ModifyBlock(servo, "offset", WriteMode::Always, [&](ParameterBlock& block) {
        EncodeParameter(block, ParameterNamed("offset"), stepped);
        Tell(steps.offsetStepped, stepped);
    });
    if (result.outcome == WriteOutcome::Done || result.outcome == WriteOutcome::WriteFailed)
        result.offset = stepped;
    return result;
}

BlockWrite ServoSession::WriteOffset(ServoAddress servo, int typedOffset, WriteMode mode)
{
    const int offset = servo::ClampedOffset(typedOffset);
    BlockWrite result = ModifyBlock(servo, "offset", mode, [&](ParameterBlock& block) {
        EncodeParameter(block, ParameterNamed("offset"), offset);
    });
    // The offset reported is the clamped one, which may differ from what was typed. Unlike
    // StepOffset, a failed write reports none.
    if (result.outcome == WriteOutcome::Done && mode != WriteMode::DryRun)
        result.offset = offset;
    return result;
}

// Takes no current ID, so nothing here picks one servo among several. When the answer differs from
// the echoed command byte, the result is WrongAnswer with the ID that was answered.
Result<int> ServoSession::WriteId(int bitRate, int newId)
{
    const Prepared line = Prepare(line_, bitRate);
    if (!line.ok())
        return Failed<int>(line.failure);
    const Result<servo::Bytes> reply = servo::WriteServoId(line_, newId);
    if (!reply.ok())
        return Failed<int>(reply);
    // The echo of the command byte carries the new ID; the servo confirms by answering it.
    if (reply.value[0] != AnswerByteOf(reply.value))
        return {Status::WrongAnswer, IdOfAnswer(AnswerByteOf(reply.value))};
    return {Status::Ok, IdOfAnswer(AnswerByteOf(reply.value))};
}

// The target is passed on as given, without consulting the limiters; callers check it first. A
// target equal to kFreeRequest lets the servo go.
Result<int> ServoSession::Move(ServoAddress servo, int target)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return Failed<int>(line.failure);
    return SendPosition(line_, servo.id, target);
}

Result<int> ServoSession::Free(ServoAddress servo) { return Move(servo, kFreeRequest); }

// Sets no rate, so the line must already be at the servo's. Each tick is a free request: it
// returns the position and keeps the servo loose.
Result<int> ServoSession::FollowTick(int id)
{
    const LineHold hold = line_.TryHold();
    if (!hold)
        return {Status::Busy};
    return SendPosition(line_, id, kFreeRequest);
}

// Also the probe of LineScan, which tells silent IDs from bad answers by this status, so it must
// come through unchanged.
Result<int> ServoSession::ReadStretch(ServoAddress servo)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return Failed<int>(line.failure);
    return servo::ReadStretch(line_, servo.id);
}

Result<int> ServoSession::ReadSpeed(ServoAddress servo)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return Failed<int>(line.failure);
    return servo::ReadSpeed(line_, servo.id);
}

// Only the status is returned; the port's system error from a failed Prepare does not reach the
// caller.
Status ServoSession::WriteStretch(ServoAddress servo, int value)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return line.failure.status;
    return servo::WriteStretch(line_, servo.id, value);
}

Status ServoSession::WriteSpeed(ServoAddress servo, int value)
{
    const Prepared line = Prepare(line_, servo.bitRate);
    if (!line.ok())
        return line.failure.status;
    return servo::WriteSpeed(line_, servo.id, value);
}

}  // namespace torvane::session
