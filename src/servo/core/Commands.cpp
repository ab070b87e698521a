/*
 * Turns each servo command into an exchange on the line. The arguments are checked first, the
 * frame comes from the Frames helpers, the Transactor carries it, and the reply is decoded only
 * after the exchange succeeded. Refused arguments come back as InvalidValue before a byte is sent.
 * The ID write and the block write also pause after an answered exchange, and ProbeBitRate runs
 * the ID read at one bit rate after another.
 */
#include "servo/Commands.h"

#include "servo/Frames.h"
#include "servo/RateTable.h"

namespace torvane::servo {
namespace {

bool FitsLiveValue(int value) { return value >= 0 && value <= kLargestLiveValue; }

Result<int> ReadLiveValue(Transactor& line, int id, std::uint8_t sub)
{
    if (!IsCommandId(id))
        return {Status::InvalidValue};
    const Result<Bytes> reply = line.Exchange(LiveReadFrame(id, sub), kLiveReadReplyLength);
    // The 0 beside a failed status is only a filler, so a caller must look at the status before
    // using the value.
    if (!reply.ok())
        return {reply.status, 0, reply.systemError};
    return {Status::Ok, LiveValueOfReply(reply.value)};
}

Status WriteLiveValue(Transactor& line, int id, std::uint8_t sub, int value)
{
    if (!IsCommandId(id) || !FitsLiveValue(value))
        return Status::InvalidValue;
    return line.Exchange(LiveWriteFrame(id, sub, value), kLiveWriteReplyLength).status;
}

}  // namespace

Result<int> ReadServoId(Transactor& line)
{
    const Result<Bytes> reply = line.Exchange(IdReadFrame(), kIdReplyLength);
    if (!reply.ok())
        return {reply.status, 0, reply.systemError};
    return {Status::Ok, AnswerByteOf(reply.value)};
}

Result<Bytes> WriteServoId(Transactor& line, int newId)
{
    if (!IsCommandId(newId))
        return {Status::InvalidValue};
    Result<Bytes> reply = line.Exchange(IdWriteFrame(newId), kIdReplyLength);
    // Only an answered write is followed by the pause; a failed one returns at once.
    if (reply.ok())
        line.PauseFor(kStorePause);
    return reply;
}

Result<int> SendPosition(Transactor& line, int id, int target)
{
    // kFreeRequest is the lowest target accepted, so a free request passes the same check as a
    // position.
    if (!IsCommandId(id) || target < kFreeRequest || target > kLargestTarget)
        return {Status::InvalidValue};
    const Result<Bytes> reply = line.Exchange(PositionFrame(id, target), kPositionReplyLength);
    if (!reply.ok())
        return {reply.status, 0, reply.systemError};
    return {Status::Ok, PositionOfReply(reply.value)};
}

Result<int> ReadStretch(Transactor& line, int id) { return ReadLiveValue(line, id, kStretchSub); }

Result<int> ReadSpeed(Transactor& line, int id) { return ReadLiveValue(line, id, kSpeedSub); }

Status WriteStretch(Transactor& line, int id, int value) { return WriteLiveValue(line, id, kStretchSub, value); }

Status WriteSpeed(Transactor& line, int id, int value) { return WriteLiveValue(line, id, kSpeedSub, value); }

Result<ParameterBlock> ReadParameterBlock(Transactor& line, int id)
{
    if (!IsCommandId(id))
        return {Status::InvalidValue};
    const Bytes frame = BlockReadFrame(id);
    // In the window style the block is first asked for with an overlong reply length. If that many
    // bytes do come, the answer is too long. Any other failure except Busy falls through to a
    // second exchange with the normal length, so a servo with a correct block is asked twice.
    if (line.Rules().style == LineStyle::Window) {
        const Result<Bytes> first = line.Exchange(frame, kOverlongBlockReplyLength);
        if (first.ok())
            return {Status::LongAnswer};
        if (first.status == Status::Busy)
            return {Status::Busy};
    }
    // The fast style needs one exchange, because the Transactor itself listens on after the reply
    // and refuses extra bytes. Otherwise the first exchange has already tested the length.
    const LongAnswers longAnswers = line.Rules().style == LineStyle::Fast ? LongAnswers::Refuse : LongAnswers::Cut;
    const Result<Bytes> reply = line.Exchange(frame, kBlockReplyLength, longAnswers);
    if (!reply.ok())
        return {reply.status, {}, reply.systemError};
    return {Status::Ok, BlockOfReply(reply.value)};
}

Status WriteParameterBlock(Transactor& line, int id, const ParameterBlock& block)
{
    if (!IsCommandId(id))
        return Status::InvalidValue;
    const Result<Bytes> reply = line.Exchange(BlockWriteFrame(id, block), kBlockReplyLength);
    if (reply.ok())
        line.PauseFor(kStorePause);
    return reply.status;
}

Result<ProbeAnswer> ProbeBitRate(Transactor& line, int fallbackBitRate)
{
    // Declared outside the loop so that the failure at the last rate tried can still be reported
    // after the fallback rate is set.
    Result<int> answer;
    for (std::size_t index = 0; index < kRateTable.size(); ++index) {
        const int bitRate = kRateTable[index].bitsPerSecond;
        if (const PortResult set = line.SetBitRate(bitRate); !set.ok())
            return {set.status, {}, set.systemError};
        answer = ReadServoId(line);
        // On success the port stays at the rate that answered. The fallback is set only after
        // every rate in the table went unanswered.
        if (answer.ok())
            return {Status::Ok, {index, bitRate, answer.value, IdOfAnswer(answer.value)}};
        // Busy says nothing about the bit rate, so trying further rates would prove nothing.
        if (answer.status == Status::Busy)
            return {Status::Busy};
    }
    if (const PortResult set = line.SetBitRate(fallbackBitRate); !set.ok())
        return {set.status, {}, set.systemError};
    return {answer.status, {}, answer.systemError};
}

}  // namespace torvane::servo
