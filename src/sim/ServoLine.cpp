/*
 * Simulates a serial line with virtual servos behind a pseudo-terminal. The line's thread reads
 * the host's bytes, parses frames and queues echoes and answers under the time their last byte
 * leaves the wire; due entries then go to the host, through an adapter buffer when a latency is
 * set. One mutex guards the state shared with the public methods and the watcher thread, which end
 * its poll early through an eventfd. While it runs, only the line's thread closes the port, since
 * it polls the descriptor without the lock. Trace entries reach the listener outside the lock.
 */
#include "sim/ServoLine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/FdIo.h"
#include "platform/LinuxTermios2.h"
#include "platform/UniqueFd.h"
#include "sim/FrameParser.h"
#include "LeftExclusiveWatch.h"
#include "PortClaim.h"
#include "PtyPort.h"

namespace torvane::sim {

using namespace std::chrono_literals;

namespace {

constexpr auto kIdleGap = 50ms;  // a servo's receiver forgets a partial frame
constexpr auto kLateBy = 1500ms;  // beyond the host's 1000 ms receive time-out
constexpr std::size_t kLongAnswerExtra = 6;
constexpr int kBitsPerCharacter = 12;  // start, 8 data, parity, 2 stop
constexpr std::size_t kDroppedBytesShown = 32;
// Bytes waiting for their wire time (echo and answers). A host that floods
// the line gets what fits; the rest is lost, as bytes are on a busy wire.
constexpr std::size_t kWireBacklog = 8192;

// Bytes the parser gave up in a row: all counted, the first few kept for the trace.
struct DroppedRun {
    Bytes shown;
    std::size_t count = 0;

    // Counts the whole input but keeps bytes up to the display limit: with 30 shown, adding 5
    // keeps 2. The inner min stops the unsigned subtraction from wrapping.
    void Add(const Bytes& bytes)
    {
        count += bytes.size();
        const std::size_t room = kDroppedBytesShown - std::min(kDroppedBytesShown, shown.size());
        shown.insert(shown.end(), bytes.begin(), bytes.begin() + static_cast<long>(std::min(room, bytes.size())));
    }
};

// The B constants are codes, not bit rates, hence the table. An unlisted code gives 0, which
// SameRate matches with no servo and CharacterTime treats as no wire time.
std::uint32_t RateOfBaudConstant(std::uint32_t cbaud)
{
    static const std::map<std::uint32_t, std::uint32_t> rates{
            {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},    {B115200, 115200},
            {B230400, 230400},   {B460800, 460800},   {B500000, 500000},   {B576000, 576000},  {B921600, 921600},
            {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000}};
    auto it = rates.find(cbaud);
    return it == rates.end() ? 0 : it->second;
}

// The bit rate the host has set on the line, read from our side of the pty.
std::uint32_t LineBitRate(int master)
{
    platform::KernelTermios t;
    if (platform::GetKernelTermios(master, t) != 0)
        return 0;
    const std::uint32_t cbaud = t.cflag & platform::kCbaudMask;
    // Rates without a B constant, such as 625000, are set through the custom-speed code, and the
    // number itself is then in ospeed.
    return cbaud == platform::kBother ? t.ospeed : RateOfBaudConstant(cbaud);
}

// Allows 1 % either way: a servo at 115200 hears a host at 114048 to 116352 bit/s. In 32 bits a
// high custom rate times 100 could wrap.
bool SameRate(std::uint32_t line, std::uint32_t servo)
{
    const std::uint64_t host = line, own = servo;
    return own != 0 && host * 100 >= own * 99 && host * 100 <= own * 101;
}

// When nobody reads the slave and its buffer is full, the bytes are lost, as on a wire.
void WriteAll(int fd, const Bytes& bytes) { platform::WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace

const char* FaultName(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "none";
    case Fault::NoAnswer:
        return "no-answer";
    case Fault::ShortAnswer:
        return "short";
    case Fault::LongAnswer:
        return "long";
    case Fault::WrongEcho:
        return "bad-echo";
    case Fault::LateAnswer:
        return "late";
    case Fault::BadCheckWords:
        return "bad-check";
    case Fault::Unplug:
        return "unplug";
    }
    return "none";
}

// Compares with FaultName, so the spellings live in one place. A new fault must join this list
// too, or its name is not recognised.
std::optional<Fault> FaultOfName(const std::string& name)
{
    for (Fault fault : {Fault::None, Fault::NoAnswer, Fault::ShortAnswer, Fault::LongAnswer, Fault::WrongEcho,
                        Fault::LateAnswer, Fault::BadCheckWords, Fault::Unplug})
        if (name == FaultName(fault))
            return fault;
    return std::nullopt;
}

struct ServoLine::Impl {
    struct Outgoing {
        Bytes bytes;
        bool isAnswer = false;
        std::string meaning;
        bool unplugAfter = false;
    };

    LineOptions options;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::unique_ptr<PtyPort> port;
    std::unique_ptr<PortClaim> claim;
    std::string portName;
    std::vector<VirtualServo> servos;
    Fault fault = Fault::None;
    std::deque<TraceEntry> trace;  // the latest kTraceCapacity entries
    // Keeps counting when old entries fall out of `trace`, so WaitForTrace can wait for more than
    // the trace holds.
    std::array<std::size_t, 4> recorded{};  // entries of each TraceKind since ClearTrace
    std::vector<TraceEntry> unannounced;
    std::size_t backlog = 0;  // bytes in `outgoing`
    std::function<void(const TraceEntry&)> listener;
    FrameParser parser;
    std::multimap<Clock::time_point, Outgoing> outgoing;
    Clock::time_point wireFree{};
    Bytes packet;  // held by the host's adapter
    Clock::time_point packetDue{};  // when the adapter passes `packet` on
    Clock::time_point lastInput{};
    std::uint32_t lineRate = 0;
    std::size_t answersMade = 0;  // for dropEvery
    bool announcing = false;
    std::thread::id lineThread;
    bool unplugRequested = false;
    bool stopping = false;
    LeftExclusiveWatch exclusive;  // the watcher's own
    int wake = -1;
    std::thread thread;
    std::thread watcher;

    // The eventfd stays readable until Run reads it, so a wake-up sent before the poll begins is
    // not lost.
    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }

    void Record(TraceKind kind, Bytes bytes, std::string meaning, Clock::time_point when)
    {
        Record(TraceEntry{kind, when, lineRate, std::move(bytes), std::move(meaning)});
    }

    void Record(TraceEntry entry)
    {
        ++recorded[static_cast<std::size_t>(entry.kind)];
        if (trace.size() == kTraceCapacity)
            trace.pop_front();
        trace.push_back(entry);
        if (listener)
            unannounced.push_back(std::move(entry));
        changed.notify_all();
    }

    // One entry for a run of bytes the parser gave up, however long it was.
    void RecordDropped(DroppedRun& run, const char* why, Clock::time_point when)
    {
        if (run.count == 0)
            return;
        TraceEntry entry{TraceKind::Dropped, when, lineRate, std::move(run.shown), why};
        entry.droppedCount = run.count;
        Record(std::move(entry));
        run = {};
    }

    // Twelve bits at 115200 bit/s take about 104 µs. An unknown rate of 0 must not reach the
    // division and counts as no delay.
    Clock::duration CharacterTime() const
    {
        if (options.noWireDelay || lineRate == 0)
            return Clock::duration::zero();
        return std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(double(kBitsPerCharacter) / lineRate));
    }

    // Puts bytes on the wire after whatever is on it; returns when the last leaves.
    Clock::time_point OccupyWire(Clock::time_point from, std::size_t characters)
    {
        // Bytes queue behind earlier ones: with the wire busy until 10 ms, 8 characters wanted
        // from 4 ms on at 115200 bit/s end near 10.83 ms.
        wireFree = std::max(from, wireFree) + CharacterTime() * static_cast<long>(characters);
        return wireFree;
    }

    // Needs the mutex held. The link goes first, so no host is led to a vanishing device, while
    // the claim keeps the name for Replug. The backlog must return to 0 together with `outgoing`.
    void ClosePort(Clock::time_point now)
    {
        claim->Unlink();
        port.reset();
        outgoing.clear();
        packet.clear();
        backlog = 0;
        parser.Reset();
        Record(TraceKind::Event, {}, "unplugged: " + portName + " and its pseudo-terminal are gone", now);
    }

    // Handles up to 512 bytes at the rate set when they are read. A completed frame has its echo
    // queued before its answer, and the bytes behind it are echoed after both, unless the answer
    // is late.
    void ReadInput(Clock::time_point now)
    {
        std::uint8_t buffer[512];
        const platform::IoResult got = platform::ReadOnce(port->MasterFd(), buffer, sizeof buffer);
        if (got.count == 0) {
            if (got.error != 0 && got.error != EAGAIN)
                std::this_thread::sleep_for(5ms);  // no host on the line; poll again later
            return;
        }
        const auto n = static_cast<std::ptrdiff_t>(got.count);
        lineRate = LineBitRate(port->MasterFd());
        lastInput = now;
        Bytes echo;
        DroppedRun dropped;
        std::size_t unsent = 0;
        for (std::ptrdiff_t i = 0; i < n && port; ++i) {
            FeedResult fed = parser.Feed(buffer[i]);
            dropped.Add(fed.dropped);
            // Flips the lowest bit of command bytes in the echo alone; the parser got the true
            // byte, so servos can still answer.
            const bool badEcho = fault == Fault::WrongEcho && IsCommandByte(buffer[i]);
            echo.push_back(badEcho ? buffer[i] ^ 0x01 : buffer[i]);
            if (fed.frame) {
                RecordDropped(dropped, "not a whole frame", now);
                Record(TraceKind::FrameIn, *fed.frame, DescribeFrame(*fed.frame), now);
                const bool unplug = fault == Fault::Unplug;
                const auto echoed = QueueEcho(std::move(echo), now, unplug, unsent);
                echo.clear();
                // The command is echoed but reaches no servo, and the rest of this read is
                // ignored. The fault works once; the port closes after the echo is delivered.
                if (unplug) {
                    fault = Fault::None;
                    return;
                }
                Answer(*fed.frame, echoed, now, unsent);
            }
        }
        RecordDropped(dropped, "not a whole frame", now);
        if (!echo.empty())
            QueueEcho(std::move(echo), now, false, unsent);
        if (unsent > 0)
            Record(TraceKind::Event, {}, "the wire is flooded: " + std::to_string(unsent) + " bytes not sent", now);
    }

    // Puts the echo on the wire after what is on it; returns when its last
    // byte leaves. Bytes without room in the backlog are counted in `unsent`.
    Clock::time_point QueueEcho(Bytes echo, Clock::time_point now, bool unplugAfter, std::size_t& unsent)
    {
        // An echo is queued whole or not at all: with 8190 bytes waiting, 8 more would make 8198,
        // so all 8 are lost. The echo that carries the unplugging is exempt, or the port would
        // stay open.
        if (!unplugAfter && backlog + echo.size() > kWireBacklog) {
            unsent += echo.size();
            return std::max(now, wireFree);
        }
        const Clock::time_point echoed = OccupyWire(now, echo.size());
        Queue(echoed, Outgoing{std::move(echo), false, {}, unplugAfter});
        return echoed;
    }

    void Queue(Clock::time_point due, Outgoing out)
    {
        backlog += out.bytes.size();
        // Entries with equal times keep their order of insertion in a multimap, which keeps the
        // echo ahead of its answer when there is no wire delay.
        outgoing.emplace(due, std::move(out));
    }

    // Merges what the addressed servos at the line's rate say, then applies the fault, the
    // periodic loss and the backlog limit, in that order. `echoed` is when the command's echo
    // ends.
    void Answer(const Bytes& frame, Clock::time_point echoed, Clock::time_point now, std::size_t& unsent)
    {
        Bytes answer;
        int answering = 0;
        std::string elsewhere;
        for (auto& servo : servos) {
            if (!servo.IsAddressed(frame))
                continue;
            if (!SameRate(lineRate, servo.BitRate())) {
                elsewhere += " " + std::to_string(servo.BitRate());
                continue;
            }
            const Bytes own = servo.Handle(frame, now);
            if (own.empty())
                continue;
            // Several servos talking at once: the wire holds a bit low if any drives it low.
            if (answering++ == 0)
                answer = own;
            // For the first servo this changes nothing. For a second, 0x35 and 0x33 become 0x31;
            // where one answer is longer, its tail has the wire to itself and is kept unchanged.
            for (std::size_t i = 0; i < std::min(answer.size(), own.size()); ++i)
                answer[i] &= own[i];
            if (own.size() > answer.size())
                answer.insert(answer.end(), own.begin() + answer.size(), own.end());
        }
        if (answering == 0) {
            if (!elsewhere.empty())
                Record(TraceKind::Event, {}, "no answer: the addressed servo runs at" + elsewhere + " bit/s", now);
            return;
        }
        ApplyAnswerFault(frame, answer);
        if (answer.empty()) {
            Record(TraceKind::Event, {}, std::string("no answer: fault ") + FaultName(fault), now);
            return;
        }
        // With dropEvery 3 the 3rd, 6th and 9th answers are lost. Answers that a fault emptied
        // have returned above and are not counted.
        if (options.dropEvery > 0 && ++answersMade % options.dropEvery == 0) {
            Record(TraceKind::Event, {},
                   "answer " + std::to_string(answersMade) + " lost (one in " + std::to_string(options.dropEvery) +
                           " is)",
                   now);
            return;
        }
        if (backlog + answer.size() > kWireBacklog) {
            unsent += answer.size();
            return;
        }
        const std::string meaning =
                (answering > 1 ? "collided answer of " + std::to_string(answering) + " servos to " : "answer to ") +
                DescribeFrame(frame);
        if (fault == Fault::LateAnswer) {
            // A late answer is timed beside the wire: wireFree does not move, so commands sent
            // meanwhile can be echoed and answered before it. For 60 bytes at 115200 bit/s it is
            // due 1506.25 ms after the echo.
            const auto late = echoed + kLateBy + CharacterTime() * static_cast<long>(answer.size());
            Queue(late, Outgoing{std::move(answer), true, meaning + " (late)", false});
            return;
        }
        const auto start = options.noWireDelay ? echoed : echoed + options.answerDelay;
        const Clock::time_point answered = OccupyWire(start, answer.size());
        Queue(answered, Outgoing{std::move(answer), true, meaning, false});
    }

    // Needs a non-empty answer, which the caller ensures, as ShortAnswer removes the last byte; a
    // one-byte answer then ends as no answer. The other faults act in ReadInput or when the answer
    // is timed.
    void ApplyAnswerFault(const Bytes& frame, Bytes& answer) const
    {
        switch (fault) {
        case Fault::NoAnswer:
            answer.clear();
            break;
        case Fault::ShortAnswer:
            answer.pop_back();
            break;
        case Fault::LongAnswer:
            answer.insert(answer.end(), kLongAnswerExtra, 0x00);
            break;
        case Fault::BadCheckWords:
            // Touches only a 60-byte answer to a parameter read whose second byte is 0. The 58
            // bytes behind the first two are altered in a copy and put back; the servo keeps its
            // own block.
            if (CommandOf(frame[0]) == Command::ParameterRead && frame[1] == 0x00 && answer.size() == 60) {
                Block block;
                std::copy(answer.begin() + 2, answer.end(), block.begin());
                WriteDigits(block, kCheckWordAt[0], 4, 29999);
                std::copy(block.begin(), block.end(), answer.begin() + 2);
            }
            break;
        default:
            break;
        }
    }

    void SendDue(Clock::time_point now)
    {
        while (port && !outgoing.empty() && outgoing.begin()->first <= now) {
            const Clock::time_point due = outgoing.begin()->first;
            Outgoing out = std::move(outgoing.begin()->second);
            // The entry leaves the queue before it is delivered, because ClosePort below clears
            // the queue; the loop therefore starts from the front each time and ends when the port
            // is gone.
            outgoing.erase(outgoing.begin());
            backlog -= out.bytes.size();
            if (out.isAnswer || !options.answersOnly)
                Deliver(out.bytes, due);
            if (out.isAnswer)
                Record(TraceKind::AnswerOut, std::move(out.bytes), std::move(out.meaning), Clock::now());
            if (out.unplugAfter)
                ClosePort(Clock::now());
        }
    }

    // Hands bytes that have just come off the wire (the last at `now`) to
    // the host's adapter.
    void Deliver(const Bytes& bytes, Clock::time_point now)
    {
        if (options.noEcho)
            return;
        if (options.adapterLatency == Clock::duration::zero()) {
            WriteAll(port->MasterFd(), bytes);
            return;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Counts back from the last byte: the first of 60 at 115200 bit/s arrived about 6.15
            // ms before `now`. A byte arriving at or after the packet's due time starts a new
            // packet.
            const auto arrived = now - CharacterTime() * static_cast<long>(bytes.size() - 1 - i);
            if (!packet.empty() && packetDue <= arrived)
                PassPacketOn();
            if (packet.empty())
                packetDue = arrived + options.adapterLatency;
            packet.push_back(bytes[i]);
            if (packet.size() == kAdapterPacket)
                PassPacketOn();
        }
    }

    void PassPacketOn()
    {
        WriteAll(port->MasterFd(), packet);
        packet.clear();
    }

    void PassDuePacketOn(Clock::time_point now)
    {
        if (port && !packet.empty() && packetDue <= now)
            PassPacketOn();
    }

    // Reading who holds the port's lock (/proc/locks) takes up to ~10 ms at
    // times, even on a quiet machine, so it has a thread of its own: the
    // line's thread never stalls on it and answers stay on time. It looks
    // through a duplicate of the slave, so the line may close the port
    // meanwhile.
    void WatchForLeftExclusive()
    {
        std::unique_lock lock(mutex);
        while (!changed.wait_for(lock, LeftExclusiveWatch::kPeriod, [this] { return stopping; })) {
            if (!port)
                continue;
            platform::UniqueFd slave(::fcntl(port->OwnSlaveFd(), F_DUPFD_CLOEXEC, 0));
            const std::string device = port->DevicePath();
            if (!slave)
                continue;
            lock.unlock();
            const bool cleared = exclusive.Look(slave.Get(), device);
            lock.lock();
            if (!cleared)
                continue;
            Record(TraceKind::Event, {},
                   "cleared the exclusive flag of " + device + ": a program that ended left it, nobody holds its lock",
                   Clock::now());
            Wake();  // to announce it
        }
    }

    // How long the line may sleep; nullopt: until input or a wake-up.
    std::optional<Clock::duration> SleepTime(Clock::time_point now) const
    {
        // Takes the earliest deadline: output due in 7 ms, a packet in 3 and an idle gap in 40
        // give 3 ms. A new kind of deadline in Run must be added here, or the poll sleeps past it.
        std::optional<Clock::time_point> next;
        if (!outgoing.empty())
            next = std::min(next.value_or(outgoing.begin()->first), outgoing.begin()->first);
        if (!packet.empty())
            next = std::min(next.value_or(packetDue), packetDue);
        if (parser.InFrame())
            next = std::min(next.value_or(lastInput + kIdleGap), lastInput + kIdleGap);
        if (!next)
            return std::nullopt;
        return std::max(*next - now, Clock::duration::zero());
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        lineThread = std::this_thread::get_id();
        while (!stopping) {
            const auto now = Clock::now();
            if (unplugRequested && port)
                ClosePort(now);
            // Cleared even when no port was open, so an old request cannot unplug a port that
            // Replug opens later.
            unplugRequested = false;
            changed.notify_all();
            SendDue(now);
            // Comes after SendDue, so bytes that arrived before the packet was due still join it
            // when both are handled in one late pass.
            PassDuePacketOn(now);
            // Bytes of an unfinished frame are given up after 50 ms of silence, so the next
            // command is parsed from its own first byte.
            if (port && parser.InFrame() && now - lastInput >= kIdleGap) {
                DroppedRun unfinished;
                unfinished.Add(parser.Reset());
                RecordDropped(unfinished, "unfinished frame dropped after an idle gap", now);
            }
            Announce(lock);

            // poll ignores a descriptor of -1, so an unplugged line still wakes up. revents start
            // at 0, so a failed poll reads as nothing ready.
            pollfd fds[2] = {{wake, POLLIN, 0}, {port ? port->MasterFd() : -1, POLLIN, 0}};
            const auto sleep = SleepTime(Clock::now());
            timespec timeout{};
            if (sleep) {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*sleep).count();
                timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            }
            lock.unlock();
            ::ppoll(fds, 2, sleep ? &timeout : nullptr, nullptr);
            lock.lock();
            if (fds[0].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto n = ::read(wake, &count, sizeof count);
            }
            // Replug may have opened a port during the poll; its descriptor was not polled, and
            // the comparison keeps the old result from being applied to it.
            if (port && fds[1].fd == port->MasterFd() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadInput(Clock::now());
        }
    }

    // Tells the listener outside the lock, so it may call back into the line.
    void Announce(std::unique_lock<std::mutex>& lock)
    {
        if (unannounced.empty() || !listener) {
            unannounced.clear();
            return;
        }
        // Entries recorded while the listener runs wait for the next pass. The listener is copied
        // because it may replace itself through SetTraceListener during the call.
        auto entries = std::move(unannounced);
        unannounced.clear();
        auto tell = listener;
        announcing = true;
        lock.unlock();
        for (const auto& entry : entries)
            tell(entry);
        lock.lock();
        announcing = false;
        changed.notify_all();
    }
};

// The pseudo-terminal opens first because the claim links the name to its device. `options` is
// moved after the servos are built from it, and the threads start last, when the state they use is
// complete.
ServoLine::ServoLine(LineOptions options) : impl_(std::make_unique<Impl>())
{
    if (options.servos.empty())
        throw LineError("a line needs at least one servo");
    impl_->port = PtyPort::Open();
    impl_->claim = PortClaim::Make(options.portMapDirectory, options.portName, impl_->port->DevicePath());
    impl_->portName = impl_->claim->Name();
    const auto now = Clock::now();
    for (const auto& config : options.servos)
        impl_->servos.emplace_back(config, now);
    impl_->options = std::move(options);
    impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wake < 0)
        throw LineError("cannot create the line's wake-up event");
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
    impl_->watcher = std::thread([impl = impl_.get()] { impl->WatchForLeftExclusive(); });
}

// Both threads are joined before the port and the wake-up descriptor close, since they use them.
// `stopping` is set under the mutex, so the watcher cannot miss the notification. Not to be run
// from the trace listener: the line's thread cannot join itself.
ServoLine::~ServoLine()
{
    {
        // No host may find the port from now on.
        std::lock_guard lock(impl_->mutex);
        impl_->claim->Unlink();
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->Wake();
    impl_->watcher.join();
    impl_->thread.join();
    impl_->claim.reset();
    impl_->port.reset();
    ::close(impl_->wake);
}

std::string ServoLine::PortName() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->portName;
}

std::filesystem::path ServoLine::LinkPath() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->options.portMapDirectory / impl_->portName;
}

std::string ServoLine::DevicePath() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->port ? impl_->port->DevicePath() : std::string();
}

std::size_t ServoLine::ServoCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->servos.size();
}

ServoState ServoLine::Servo(std::size_t index) const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->servos.at(index).State(Clock::now());
}

void ServoLine::SetBlock(std::size_t index, const Block& block)
{
    std::lock_guard lock(impl_->mutex);
    impl_->servos.at(index).SetBlock(block);
}

void ServoLine::SetPosition(std::size_t index, int position)
{
    std::lock_guard lock(impl_->mutex);
    impl_->servos.at(index).SetPosition(position, Clock::now());
}

void ServoLine::SetStretch(std::size_t index, int stretch)
{
    std::lock_guard lock(impl_->mutex);
    impl_->servos.at(index).SetStretch(stretch);
}

void ServoLine::SetSpeed(std::size_t index, int speed)
{
    std::lock_guard lock(impl_->mutex);
    impl_->servos.at(index).SetSpeed(speed);
}

bool ServoLine::PlugServoIn(std::size_t index)
{
    std::lock_guard lock(impl_->mutex);
    VirtualServo& servo = impl_->servos.at(index);
    if (servo.IsPlugged())
        return false;
    const auto now = Clock::now();
    servo.PlugIn(now);
    const ServoState state = servo.State(now);
    impl_->Record(TraceKind::Event, {},
                  "servo " + std::to_string(index + 1) + " plugged in: ID " + std::to_string(state.id) + " at " +
                          std::to_string(servo.BitRate()) + " bit/s",
                  now);
    impl_->Wake();  // the trace listener hears of it now
    return true;
}

bool ServoLine::UnplugServo(std::size_t index)
{
    std::lock_guard lock(impl_->mutex);
    VirtualServo& servo = impl_->servos.at(index);
    if (!servo.IsPlugged())
        return false;
    const auto now = Clock::now();
    servo.Unplug(now);
    impl_->Record(TraceKind::Event, {}, "servo " + std::to_string(index + 1) + " unplugged", now);
    impl_->Wake();
    return true;
}

bool ServoLine::SetShaftPath(std::size_t index, const ShaftPath& path)
{
    std::lock_guard lock(impl_->mutex);
    return impl_->servos.at(index).FollowPath(path, Clock::now());
}

// Answers already queued go out as they were made. The fault stays until it is set again, except
// Unplug, which ReadInput resets after one frame.
void ServoLine::SetFault(Fault fault)
{
    std::lock_guard lock(impl_->mutex);
    impl_->fault = fault;
}

// Asks the line's thread to close the port and waits until it has. It must be called from another
// thread, so not from the trace listener, or it would wait for itself.
void ServoLine::Unplug()
{
    std::unique_lock lock(impl_->mutex);
    if (!impl_->port)
        return;
    impl_->unplugRequested = true;
    impl_->Wake();
    impl_->changed.wait(lock, [this] { return !impl_->port; });
}

void ServoLine::Replug()
{
    std::lock_guard lock(impl_->mutex);
    if (impl_->port)
        return;
    // The new port is kept in a local until the link is made: if Link throws, it closes again and
    // the line stays unplugged.
    auto port = PtyPort::Open();
    impl_->claim->Link(port->DevicePath());
    impl_->port = std::move(port);
    // The new port starts with an idle wire, owing no time for bytes of the old one.
    impl_->wireFree = {};
    impl_->Record(TraceKind::Event, {}, "replugged: " + impl_->portName + " -> " + impl_->port->DevicePath(),
                  Clock::now());
    impl_->Wake();
}

bool ServoLine::IsPlugged() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->port != nullptr;
}

std::vector<TraceEntry> ServoLine::Trace() const
{
    std::lock_guard lock(impl_->mutex);
    return {impl_->trace.begin(), impl_->trace.end()};
}

// Resets the counts WaitForTrace compares with, so call it before the action to be waited for.
void ServoLine::ClearTrace()
{
    std::lock_guard lock(impl_->mutex);
    impl_->trace.clear();
    impl_->recorded.fill(0);
}

// `count` is a total since ClearTrace: with 2 frames recorded, waiting for 3 needs one more, and
// waiting for 2 returns at once. False means the time-out passed first.
bool ServoLine::WaitForTrace(TraceKind kind, std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout,
                                   [&] { return impl_->recorded[static_cast<std::size_t>(kind)] >= count; });
}

// When another thread's call returns, the old listener is no longer running, so what it refers to
// may be destroyed. On the line's thread the wait would never end, as Announce is what called the
// listener.
void ServoLine::SetTraceListener(std::function<void(const TraceEntry&)> listener)
{
    std::unique_lock lock(impl_->mutex);
    if (std::this_thread::get_id() != impl_->lineThread)
        impl_->changed.wait(lock, [this] { return !impl_->announcing; });
    impl_->listener = std::move(listener);
}

}  // namespace torvane::sim
