#include "servo/Transactor.h"

#include <algorithm>
#include <array>
#include <utility>

#include "servo/Frames.h"

namespace torvane::servo {
namespace {

// Clears the flag on every way out.
class Flagged {
public:
    explicit Flagged(bool& flag) : flag_(flag) { flag_ = true; }
    ~Flagged() { flag_ = false; }
    Flagged(const Flagged&) = delete;
    Flagged& operator=(const Flagged&) = delete;

private:
    bool& flag_;
};

// Where our own echo begins: bytes before it belong to an earlier exchange
// (an answer that came too late) and are passed over.
std::size_t EchoStart(std::span<const std::uint8_t> received, std::size_t start, std::span<const std::uint8_t> frame)
{
    for (; start < received.size(); ++start) {
        // Near the end only the bytes at hand are compared, so a partial echo counts as a possible
        // start. With frame A B and received X A, position 0 fails and position 1 matches on one
        // byte, so the start is 1. If nothing matches, the start is the end of the data.
        const std::size_t compared = std::min(frame.size(), received.size() - start);
        if (std::equal(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(compared),
                       received.begin() + static_cast<std::ptrdiff_t>(start)))
            break;
    }
    return start;
}

Status StatusOfCount(std::size_t received, std::size_t frameLength, std::size_t replyLength)
{
    // Both lengths include the echo. For a 2-byte frame and a 6-byte reply, 0 bytes is NoEcho, 1
    // or 2 NoAnswer, 3 to 5 ShortAnswer.
    if (received >= replyLength)
        return Status::Ok;
    if (received == 0)
        return Status::NoEcho;
    return received <= frameLength ? Status::NoAnswer : Status::ShortAnswer;
}

}  // namespace

void SleepPause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// ---- LineHold ------------------------------------------------------------------

LineHold::LineHold(LineHold&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

LineHold& LineHold::operator=(LineHold&& other) noexcept
{
    // The line held so far is released before the other is taken over. Without the self check,
    // assigning a hold to itself would release its line.
    if (this != &other) {
        Release();
        owner_ = std::exchange(other.owner_, nullptr);
    }
    return *this;
}

LineHold::~LineHold() { Release(); }

void LineHold::Release()
{
    // The owner is cleared first, so a second Release, or the destructor after one, does nothing.
    if (owner_)
        std::exchange(owner_, nullptr)->Release();
}

// ---- Transactor ----------------------------------------------------------------

Transactor::Transactor(Port& port, LineRules rules, servo::Pause pause)
    : port_(port), rules_(rules), pause_(std::move(pause))
{}

LineHold Transactor::Hold()
{
    // A thread that holds the line already gets an empty hold, which releases nothing when it
    // ends; the outer hold keeps the line.
    if (HeldByThisThread())
        return {};
    line_.lock();
    // Relaxed order is enough: a thread looks only for its own id, which no other thread stores,
    // and the lock orders everything else.
    holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return LineHold(this);
}

LineHold Transactor::TryHold()
{
    // An empty hold has two meanings here: another thread has the line, or this thread held it
    // already.
    if (HeldByThisThread() || !line_.try_lock())
        return {};
    holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return LineHold(this);
}

void Transactor::Release()
{
    // Cleared while the line is still locked. The other way round it could wipe out the id that
    // the next holder has just stored.
    holder_.store(std::thread::id(), std::memory_order_relaxed);
    line_.unlock();
}

template <class Work>
auto Transactor::UnderLine(Work work) -> decltype(work())
{
    if (HeldByThisThread()) {
        // Reached when a listener, called in the middle of an exchange, uses the line from the
        // same thread. Busy keeps it from mixing a second frame into the running one. Only the
        // holder of the line reads the flag, so it needs no lock of its own.
        if (inExchange_)
            return {Status::Busy};
        return work();
    }
    const LineHold hold = Hold();
    return work();
}

Result<Bytes> Transactor::Exchange(std::span<const std::uint8_t> frame, std::size_t replyLength,
                                   LongAnswers longAnswers)
{
    // These limits are what keep Carry within the fixed buffer that Run provides.
    if (frame.empty() || frame.size() > kLargestReply || replyLength < 1 || replyLength > kLargestReply)
        return {Status::InvalidValue};
    return UnderLine([&] { return Run(frame, replyLength, longAnswers); });
}

PortResult Transactor::SetBitRate(int bitsPerSecond)
{
    return UnderLine([&] {
        // A fixed time-out replaces this wait as it replaces every derived one.
        if (DerivesWaits() && port_.IsOpen() && bitsPerSecond != port_.BitRate())
            if (const PortResult quiet = LetTheLineFallQuiet(); !quiet.ok())
                return quiet;
        return port_.SetBitRate(bitsPerSecond);
    });
}

PortResult Transactor::AwaitQuiet(std::chrono::nanoseconds atLeast)
{
    return UnderLine([&]() -> PortResult {
        if (!DerivesWaits() || !port_.IsOpen())
            return {};
        return LetTheLineFallQuiet(atLeast);
    });
}

std::chrono::nanoseconds Transactor::LearntLatency() const
{
    return delivery_.Estimate(port_.Latency().value_or(std::chrono::microseconds::zero()));
}

std::chrono::nanoseconds Transactor::LatencyForExtraBytes() const
{
    if (port_.Latency() || delivery_.Taught())
        return LearntLatency();
    return kUntaughtLatency;
}

// Bytes that came after an exchange gave up on its answer are that answer,
// late: the allowance that proved too short counts as a lateness shown, so
// the allowance after it is more than twice as long.
void Transactor::NoteLateBytes()
{
    if (!answerMissed_)
        return;
    answerMissed_ = false;
    ++lateAnswers_;
    answerDelay_.Learn(answerDelay_.Allowance());
}

PortResult Transactor::Purge()
{
    const PortResult purged = port_.DiscardInput();
    if (purged.ok() && purged.count > 0)
        NoteLateBytes();
    return purged;
}

PortResult Transactor::LetTheLineFallQuiet(std::chrono::nanoseconds atLeast)
{
    std::array<std::uint8_t, kLargestReply> dropped;
    // A line that never falls silent (noise) must not hold the caller forever.
    const TimePoint latest = port_.Now() + kEchoAllowance;
    for (;;) {
        const TimePoint quietUntil = lastHeard_ + std::max(QuietGap(port_.BitRate(), LearntLatency()), atLeast);
        const PortResult read = port_.ReadSome(dropped, std::min(quietUntil, latest));
        if (!read.ok())
            return read;
        if (read.count > 0)
            NoteLateBytes();
        if (read.count == 0 || port_.Now() >= latest)
            return Purge();
        lastHeard_ = port_.Now();
    }
}

Result<Bytes> Transactor::Run(std::span<const std::uint8_t> frame, std::size_t replyLength, LongAnswers longAnswers)
{
    const Flagged inExchange(inExchange_);
    // Room for bytes passed over before the echo, the reply, and what a
    // refused long answer brings beyond it.
    std::array<std::uint8_t, 3 * kLargestReply + 1> buffer;
    // Copied once so that the start and the finish of an exchange go to the same listener.
    LineListener* const listener = listener_;
    std::chrono::system_clock::time_point startedAt;
    TimePoint started;
    if (listener) {
        startedAt = std::chrono::system_clock::now();
        started = port_.Now();
        listener->TransactionStarted({startedAt, frame, replyLength, port_.BitRate()});
    }
    // The window's line behaviour (WaitRules.h) gives up the rest of the time
    // slice before each transaction; the fast style does not.
    if (rules_.style == LineStyle::Window)
        std::this_thread::yield();

    const Transfer transfer = Carry(frame, replyLength, longAnswers, buffer);

    // Told before the status is checked, so the listener also hears of failed exchanges, with
    // whatever bytes did arrive.
    if (listener) {
        const auto received = std::span<const std::uint8_t>(buffer).first(transfer.received);
        listener->TransactionFinished({startedAt, port_.Now() - started, frame, received, replyLength, port_.BitRate(),
                                       transfer.status, transfer.systemError});
    }
    if (transfer.status != Status::Ok)
        return {transfer.status, {}, transfer.systemError};
    // Bytes passed over before the echo are left out; the echo itself stays in, as the decoders in
    // Frames.cpp expect.
    const auto reply = buffer.begin() + static_cast<std::ptrdiff_t>(transfer.replyStart);
    return {Status::Ok, Bytes(reply, reply + static_cast<std::ptrdiff_t>(replyLength))};
}

Transactor::Transfer Transactor::Carry(std::span<const std::uint8_t> frame, std::size_t replyLength,
                                       LongAnswers longAnswers, std::span<std::uint8_t> buffer)
{
    if (!port_.IsOpen())
        return {Status::PortClosed};
    const bool fast = rules_.style == LineStyle::Fast;
    if (const PortResult purged = fast ? Purge() : port_.DiscardInput(); !purged.ok())
        return {purged.status, purged.systemError};
    const TimePoint sent = port_.Now();
    TimePoint deadline = EchoDeadline(sent, frame.size());
    if (const PortResult written = port_.Write(frame, deadline); !written.ok())
        return {written.status, written.systemError};

    bool echoAwaited = fast;
    AnswerWatch watch;
    Transfer transfer;
    std::size_t& received = transfer.received;
    std::size_t& start = transfer.replyStart;
    while (received < start + replyLength && start <= kLargestReply) {
        // While the echo is awaited, only up to its end: a port that waits for
        // every byte asked for (the window's) then returns as the echo is in,
        // and its time still shows how late the adapter delivers.
        const std::size_t wanted = (echoAwaited ? start + frame.size() : start + replyLength) - received;
        const PortResult read = port_.ReadSome(buffer.subspan(received, wanted), deadline);
        if (!read.ok())
            return {read.status, read.systemError, received, start};
        if (read.count == 0)
            break;
        received += read.count;
        if (!fast)
            continue;
        start = EchoStart(buffer.first(received), start, frame);
        if (echoAwaited && received - start >= frame.size()) {
            echoAwaited = false;
            if (start > 0)
                NoteLateBytes();  // what came before the echo
            answerMissed_ = false;
            watch = WatchAnswer(sent, port_.Now(), frame.size(), replyLength);
            deadline = rules_.timeout ? deadline : watch.due + AllowanceFor(frame);
        }
        const std::size_t reply = received - start;
        if (!echoAwaited && DerivesWaits() && reply > frame.size() && reply < replyLength)
            deadline = std::max(deadline, RestDeadline(watch, replyLength - reply));
    }
    lastHeard_ = port_.Now();
    const std::size_t reply = received - start;
    if (fast && !echoAwaited && DerivesWaits() && reply >= replyLength)
        answerDelay_.Learn(lastHeard_ - watch.due);
    if (reply == replyLength && longAnswers == LongAnswers::Refuse) {
        const TimePoint gapEnd = port_.Now() + QuietGap(port_.BitRate(), LatencyForExtraBytes());
        const PortResult extra = port_.ReadSome(buffer.subspan(received, kLargestReply), gapEnd);
        if (!extra.ok())
            return {extra.status, extra.systemError, received, start};
        if (extra.count > 0)
            return {Status::LongAnswer, 0, received + extra.count, start};
    }
    const Status status = StatusOf(frame, replyLength, buffer.first(received), start);
    answerMissed_ = DerivesWaits() && (status == Status::NoAnswer || status == Status::ShortAnswer);
    if (status == Status::Ok)
        answered_.insert(Addressee(frame));
    return {status, 0, received, start};
}

// Whom a frame addresses: the servo of its ID at the line's rate, or (the ID
// commands, which every servo takes) whoever is at that rate.
std::pair<int, int> Transactor::Addressee(std::span<const std::uint8_t> frame) const
{
    const bool everyServo = (frame[0] & kIdBase) == kIdBase;
    return {port_.BitRate(), everyServo ? -1 : frame[0] & kHighestId};
}

std::chrono::nanoseconds Transactor::AllowanceFor(std::span<const std::uint8_t> frame) const
{
    const std::chrono::nanoseconds learnt = answerDelay_.Allowance();
    if (answered_.count(Addressee(frame)) == 0)
        return learnt;
    return std::max<std::chrono::nanoseconds>(learnt, kUntaughtAllowance);
}

Status Transactor::StatusOf(std::span<const std::uint8_t> frame, std::size_t replyLength,
                            std::span<const std::uint8_t> received, std::size_t start)
{
    const std::size_t reply = received.size() - start;
    if (rules_.style == LineStyle::Fast) {
        // An adapter that echoes never brings an answer alone; one that does not
        // never shows an echo.
        const bool answerAlone = IsAnswerWithoutEcho(frame, replyLength, received);
        if (answerAlone && !echoHeard_)
            return Status::AnswerWithoutEcho;
        echoHeard_ = echoHeard_ || (!answerAlone && reply >= frame.size());
    }
    if (!received.empty() && reply == 0)
        return Status::BadEcho;
    return StatusOfCount(reply, frame.size(), replyLength);
}

TimePoint Transactor::EchoDeadline(TimePoint sent, std::size_t frameLength) const
{
    if (rules_.style == LineStyle::Window)
        return sent + rules_.receiveTimeout;
    if (rules_.timeout)
        return sent + *rules_.timeout;
    return sent + EchoWait(frameLength, port_.BitRate());
}

Transactor::AnswerWatch Transactor::WatchAnswer(TimePoint sent, TimePoint echoed, std::size_t frameLength,
                                                std::size_t replyLength)
{
    const int bitRate = port_.BitRate();
    const std::chrono::nanoseconds lateness = echoed - sent - WireTime(frameLength, bitRate);
    // A full packet leaves the adapter at once, so only an echo delivered
    // before a packet of the reply could fill shows how long the adapter
    // holds bytes; a later one's lateness still counts for itself.
    const bool shortPacket =
            replyLength < kPacketPayload ||
            (frameLength < kPacketPayload && lateness < WireTime(kPacketPayload - frameLength, bitRate));
    if (shortPacket)
        delivery_.Learn(lateness);
    const std::chrono::nanoseconds latency = std::max(LearntLatency(), lateness);
    return {latency, sent + AnswerDue(replyLength, bitRate, latency, std::chrono::nanoseconds::zero())};
}

TimePoint Transactor::RestDeadline(const AnswerWatch& watch, std::size_t missing) const
{
    return port_.Now() + WireTime(missing, port_.BitRate()) + watch.latency + kDeliveryMargin;
}

}  // namespace torvane::servo
