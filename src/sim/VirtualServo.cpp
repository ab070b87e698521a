/*
 * Simulates one servo that takes whole command frames and returns the answer bytes, where an empty
 * answer means silence. Motion has no timer: Advance works out the shaft position from the time
 * since the last call, so methods that read or change the motion state call it first. The shaft is
 * either held and driven towards a target, or free and moved by a path or by random hand drift.
 */
#include "sim/VirtualServo.h"

#include <algorithm>
#include <cmath>

namespace torvane::sim {

namespace {

constexpr int kLowestPosition = 3500;  // hand drift stays inside the usual travel
constexpr int kHighestPosition = 11500;
constexpr int kFullScale = 16383;  // 14 bits in a position answer
constexpr int kHandStep = 24;  // how much the hand's speed may change per step
constexpr int kHandTopSpeed = 160;  // units per free request

std::uint32_t NextRandom(std::uint32_t& state)
{
    // xorshift32: same sequence for a seed on every platform.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Bytes PositionAnswer(std::uint8_t command, int position)
{
    // The 14 bits travel as two 7-bit halves, which keeps the top bit of data bytes clear: 7500
    // becomes 58 and 76, or 0x3A 0x4C.
    const int p = std::clamp(position, 0, kFullScale);
    return {command, static_cast<std::uint8_t>(p >> 7), static_cast<std::uint8_t>(p & 0x7F)};
}

}  // namespace

VirtualServo::VirtualServo(const ServoConfig& config, Clock::time_point now)
    : id_(config.id & 0x1F),
      block_(config.block),
      position_(config.position),
      stretch_(config.stretch),
      speed_(config.speed),
      random_(config.seed != 0 ? config.seed : 1),
      heldBack_(std::max(config.heldBack, 0)),
      silentAfterFrames_(config.silentAfterFrames),
      lastMotion_(now),
      plugged_(config.plugged)
{
    target_ = config.position;
    if (!plugged_) {
        free_ = true;
        target_ = 0;
    }
    WriteDigits(block_, kRateCodeAt, 2, config.rateCode);
    int flags = ReadDigits(block_, kFlagsAt, 2);
    // The configured slave setting overrides whatever the given block holds; the other flag bits
    // stay.
    flags = config.slave ? (flags | kSlaveFlag) : (flags & ~kSlaveFlag);
    WriteDigits(block_, kFlagsAt, 2, flags);
}

bool VirtualServo::IsAddressed(const Bytes& frame) const
{
    if (frame.empty() || !plugged_)
        return false;
    // ID commands reach every plugged servo, because their low five bits can carry a new ID
    // instead of an address.
    return CommandOf(frame[0]) == Command::Id || IdOf(frame[0]) == id_;
}

std::uint32_t VirtualServo::BitRate() const
{
    return BitRateOfRateCode(ReadDigits(block_, kRateCodeAt, 2)).value_or(0);
}

// Needs a whole frame as FrameParser cuts it, since the bytes after the command are read without a
// length check.
Bytes VirtualServo::Handle(const Bytes& frame, Clock::time_point now)
{
    // With a limit of 3, three frames are handled; later ones are neither answered nor acted on.
    if (silentAfterFrames_ && framesTaken_ >= *silentAfterFrames_)
        return {};
    ++framesTaken_;
    const std::uint8_t command = frame[0];
    switch (CommandOf(command)) {
    case Command::Id:
        if (frame[1] == 0x00)
            return {static_cast<std::uint8_t>(0xE0 | id_)};
        if (frame[1] == 0x01 && frame[2] == 0x01 && frame[3] == 0x01) {
            id_ = IdOf(command);
            return {command};
        }
        return {};
    case Command::Position:
        return AnswerPosition(command, frame[1] * 128 + frame[2], now);
    case Command::ParameterRead:
        switch (frame[1]) {
        case 0x00: {
            Bytes answer{command, 0x00};
            answer.insert(answer.end(), block_.begin(), block_.end());
            return answer;
        }
        case 0x01:
            return {command, 0x01, static_cast<std::uint8_t>(stretch_)};
        case 0x02:
            return {command, 0x02, static_cast<std::uint8_t>(speed_)};
        default:
            return {};
        }
    case Command::ParameterWrite:
        switch (frame[1]) {
        case 0x00:
            // Limits and rate code act from the next use, as they are read from the block each
            // time. The running stretch and speed keep their values until PlugIn loads them.
            std::copy(frame.begin() + 2, frame.end(), block_.begin());
            return {command, 0x00};
        case 0x01:
            stretch_ = frame[2];
            return {command, 0x01};
        case 0x02:
            speed_ = frame[2];
            return {command, 0x02};
        default:
            return {};
        }
    }
    return {};
}

Bytes VirtualServo::AnswerPosition(std::uint8_t command, int target, Clock::time_point now)
{
    Advance(now);
    if (target == 0) {
        // Drift needs a servo that was already free, so the request that releases it still reports
        // the position where it was held.
        if (free_ && !path_)
            DriftByHand();
        free_ = true;
        target_ = 0;
        return PositionAnswer(command, static_cast<int>(std::lround(position_)));
    }
    // Taken before the new target is set, so the answer tells where the shaft is, not where it
    // will go.
    const Bytes answer = PositionAnswer(command, static_cast<int>(std::lround(position_)));
    free_ = false;
    path_.reset();
    const int reverseLimit = ReadDigits(block_, kReverseLimitAt, 4);
    const int forwardLimit = ReadDigits(block_, kForwardLimitAt, 4);
    // std::clamp needs its bounds in order, so the two limits are sorted first in case the block
    // holds them swapped.
    target_ = std::clamp(target, std::min(reverseLimit, forwardLimit), std::max(reverseLimit, forwardLimit));
    return answer;
}

void VirtualServo::Advance(Clock::time_point now)
{
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - lastMotion_).count();
    // Moves on even while the shaft is free, or that time would count as driving time once a
    // target is set.
    lastMotion_ = now;
    if (free_ && path_)
        position_ = path_->PositionAt(now - pathGiven_, pathStart_);
    if (free_ || target_ == 0 || elapsedMs <= 0)
        return;
    // Units per millisecond: speed 127 gives 16, and speed 0 counts as 1 so that the shaft still
    // moves.
    const double pace = std::max(speed_, 1) * 16.0 / 127.0;
    const double step = pace * elapsedMs;
    const double distance = target_ - position_;
    // The shaft stops heldBack_ units short of the target: 1000 units away with 30 held back, it
    // can travel 970. Closer than that, it stays put.
    const double reach = std::max(0.0, std::abs(distance) - heldBack_);
    position_ = step >= reach && heldBack_ == 0 ? target_ : position_ + std::copysign(std::min(step, reach), distance);
}

void VirtualServo::DriftByHand()
{
    // The remainder 0..48 less 24 gives a change of -24..24.
    const int change = static_cast<int>(NextRandom(random_) % (2 * kHandStep + 1)) - kHandStep;
    handVelocity_ = std::clamp(handVelocity_ + change, -kHandTopSpeed, kHandTopSpeed);
    position_ += handVelocity_;
    if (position_ < kLowestPosition || position_ > kHighestPosition) {
        position_ = std::clamp(position_, double(kLowestPosition), double(kHighestPosition));
        // Turning the speed round at the edge sends the hand back into the range.
        handVelocity_ = -handVelocity_;
    }
}

ServoState VirtualServo::State(Clock::time_point now)
{
    Advance(now);
    ServoState state;
    state.id = id_;
    state.rateCode = ReadDigits(block_, kRateCodeAt, 2);
    state.slave = (ReadDigits(block_, kFlagsAt, 2) & kSlaveFlag) != 0;
    state.block = block_;
    state.position = static_cast<int>(std::lround(position_));
    state.target = target_;
    state.freeMode = free_;
    state.stretch = stretch_;
    state.speed = speed_;
    state.plugged = plugged_;
    state.followsPath = path_.has_value();
    return state;
}

void VirtualServo::SetBlock(const Block& block) { block_ = block; }

void VirtualServo::SetPosition(int position, Clock::time_point now)
{
    Advance(now);
    path_.reset();
    position_ = position;
    // A held servo takes the new place as its target too; otherwise it would drive back to the old
    // one.
    if (!free_)
        target_ = position;
}

void VirtualServo::Unplug(Clock::time_point now)
{
    // Settles the motion up to now while the servo still counts as held.
    Advance(now);
    plugged_ = false;
    free_ = true;
    target_ = 0;
}

void VirtualServo::PlugIn(Clock::time_point now)
{
    Advance(now);
    if (plugged_)
        return;
    plugged_ = true;
    // The block stores twice the stretch, so a stored 120 loads as 60. The servo stays free until
    // a position command gives it a target.
    stretch_ = ReadDigits(block_, kStretchAt, 2) / 2;
    speed_ = ReadDigits(block_, kSpeedAt, 2);
}

bool VirtualServo::FollowPath(const ShaftPath& path, Clock::time_point now)
{
    // Brings the position up to date first, so a new path starts where an earlier one has got to.
    Advance(now);
    if (!free_)
        return false;
    path_ = path;
    pathGiven_ = now;
    pathStart_ = position_;
    return true;
}

}  // namespace torvane::sim
