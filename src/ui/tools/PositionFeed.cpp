/*
 * Turns finished line transactions into timed position samples, held in a bounded queue.
 * TransactionFinished ignores frames that are not position requests; sample times count in seconds
 * from origin_, which Clear resets together with the queue.
 */
#include "ui/tools/PositionFeed.h"

#include "servo/Angles.h"
#include "servo/Frames.h"

namespace torvane::ui::tools {
namespace {

constexpr std::uint8_t kBaseMask = 0xE0;
constexpr std::uint8_t kIdMask = 0x1F;
// 800 units make 27 degrees, so a position 400 above the centre is 13.5 degrees.
constexpr double kDegreesPerUnit = 27.0 / 800.0;

bool IsPositionFrame(std::span<const std::uint8_t> frame)
{
    // The size test comes first, so an empty frame is never indexed.
    return frame.size() == 3 && (frame[0] & kBaseMask) == servo::kPositionBase;
}

}  // namespace

double AngleOfPositionExactly(double position) { return (position - servo::kCentrePosition) * kDegreesPerUnit; }

PositionFeed::PositionFeed() : origin_(std::chrono::system_clock::now()) {}

double PositionFeed::Now() const
{
    return std::chrono::duration<double>(std::chrono::system_clock::now() - origin_).count();
}

void PositionFeed::Clear()
{
    samples_.clear();
    origin_ = std::chrono::system_clock::now();
}

void PositionFeed::TransactionFinished(const servo::TransactionRecord& record)
{
    if (!IsPositionFrame(record.frame))
        return;
    PositionSample sample;
    // Stamped with the end of the transaction, not its start.
    sample.seconds = std::chrono::duration<double>(record.time + record.duration - origin_).count();
    sample.id = record.frame[0] & kIdMask;
    // Seven bits per byte, high part first: 58 and 76 give 58 * 128 + 76 = 7500.
    const int target = record.frame[1] * 128 + record.frame[2];
    if (target != servo::kFreeRequest)
        sample.target = target;
    // A failed or short reply leaves position unset, but the sample is still stored. The reply is
    // taken from the end of the received bytes, past anything before it.
    if (record.status == servo::Status::Ok && record.received.size() >= record.replyLength &&
        record.replyLength == servo::kPositionReplyLength)
        sample.position = servo::PositionOfReply(record.received.last(record.replyLength));
    if (samples_.size() >= kCapacity)
        samples_.pop_front();
    samples_.push_back(sample);
}

}  // namespace torvane::ui::tools
