#pragma once
// One transaction at a time on a servo line: send a frame, take back its
// echo together with the servo's answer, and count what came.
//
// Each exchange empties the port's input, writes the frame and reads until
// the reply has its length or the wait of the line's rules has passed
// (WaitRules.h); there is one attempt. The reply is exactly as long as asked,
// or its Status says why not. A longer answer is cut and accepted, unless the
// caller asks to refuse it: then a quiet gap after the answer shows any extra
// bytes. Bytes after a reply are dropped by the next exchange's purge. The
// window's style takes the reply as it comes, its echo unchecked; the fast
// style anchors the reply at an exact echo of the frame, passing over bytes
// that came before it (a late answer to an earlier frame), reports NoEcho
// when nothing came, AnswerWithoutEcho when what came is a servo's answer and
// not the echo (IsAnswerWithoutEcho, Frames.h) on a line that has never shown
// an echo, and BadEcho when the echo never showed among what came.
// The fast style learns the adapter's delivery latency from the echoes and
// the answers' delay from the answers (WaitRules.h); an answer that comes
// after its exchange gave up (found by the next purge, before the next echo,
// or by a quiet wait) is counted (LateAnswers) and widens the allowance of
// the answers after it. Unless a fixed time-out replaces the derived waits,
// before the rate changes it waits until the line has been quiet for that
// latency and drops what came: a probe is the same bytes at every rate, so a
// late answer at the old rate would pass for the new one's.
//
// The line is held for one exchange, or by a LineHold for a sequence of
// exchanges that must not let another in between (a read-modify-write).
// Threads: a thread that holds the line and asks for it again while an
// exchange runs (a handler run by the window's event loop during a read, or a
// listener), or asks for a second hold, is refused at once with Busy: the
// line never carries two frames. Another thread waits until the holder lets
// go; every wait of the holder is bounded by its rules, so that wait ends.
// TryHold never waits. The Python module may run the line from several
// threads this way.
// Pauses: PauseFor blocks the calling thread (a servo stores a write before it
// answers again); tests give their own.
// Ownership: borrows the port and the listener; both must outlive it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <utility>
#include <thread>

#include "servo/Bytes.h"
#include "servo/LineListener.h"
#include "servo/Port.h"
#include "servo/Status.h"
#include "servo/WaitRules.h"

namespace torvane::servo {

using Pause = std::function<void(std::chrono::milliseconds)>;

// Blocks the calling thread for the given time.
void SleepPause(std::chrono::milliseconds duration);

enum class LongAnswers { Cut, Refuse };

class Transactor;

// The line held by one thread until this is destroyed (on that thread).
class LineHold {
public:
    LineHold() = default;  // a refused hold
    LineHold(LineHold&& other) noexcept;
    LineHold& operator=(LineHold&& other) noexcept;
    ~LineHold();

    explicit operator bool() const { return owner_ != nullptr; }

private:
    friend class Transactor;
    explicit LineHold(Transactor* owner) : owner_(owner) {}
    void Release();

    Transactor* owner_ = nullptr;
};

class Transactor {
public:
    Transactor(Port& port, LineRules rules, Pause pause = SleepPause);
    Transactor(const Transactor&) = delete;
    Transactor& operator=(const Transactor&) = delete;

    const LineRules& Rules() const { return rules_; }
    // Set while no exchange runs (the window follows its port's receive
    // time-out this way).
    void SetRules(LineRules rules) { rules_ = rules; }

    // Waits for other threads; refused (empty) when this thread holds the line.
    [[nodiscard]] LineHold Hold();
    // Refused (empty) whenever anyone holds the line.
    [[nodiscard]] LineHold TryHold();

    // Sends `frame` (1..256 bytes) and waits for `replyLength` (1..256) bytes,
    // echo included. On success the value holds exactly that many bytes.
    // InvalidValue for lengths outside 1..256, Busy when refused (see above);
    // in both cases nothing reaches the port or the listener.
    Result<Bytes> Exchange(std::span<const std::uint8_t> frame, std::size_t replyLength,
                           LongAnswers longAnswers = LongAnswers::Cut);

    // Puts the line at a rate, under the same rule as an exchange.
    PortResult SetBitRate(int bitsPerSecond);
    // Fast style with derived waits: waits until the line has been quiet for
    // the learnt latency, and at least `atLeast` (at most kEchoAllowance), and
    // drops what came, so an answer still on its way is counted in
    // LateAnswers. Otherwise does nothing.
    PortResult AwaitQuiet(std::chrono::nanoseconds atLeast = std::chrono::nanoseconds::zero());
    // How late this line's adapter delivers bytes, as learnt so far.
    std::chrono::nanoseconds LearntLatency() const;
    // What an answer is given beyond its wire time and the latency, as learnt
    // so far, by a servo that has not answered on this line before (a probe).
    std::chrono::nanoseconds AnswerAllowance() const { return answerDelay_.Allowance(); }
    // Answers that came after their exchange had given up waiting, so far.
    std::size_t LateAnswers() const { return lateAnswers_; }
    // The line's rate; read it while holding the line when other threads use it.
    int BitRate() const { return port_.BitRate(); }

    void PauseFor(std::chrono::milliseconds duration) { pause_(duration); }

    // An exchange runs: from before its frame goes out until after its
    // listener has heard the end. Meaningful on the holder's thread (a
    // handler that the window's event loop runs during a read asks there).
    bool InExchange() const { return inExchange_; }

    // Set while no exchange runs; nullptr for none.
    void SetListener(LineListener* listener) { listener_ = listener; }
    LineListener* Listener() const { return listener_; }

private:
    friend class LineHold;

    struct Transfer {
        Status status = Status::Ok;
        int systemError = 0;
        std::size_t received = 0;  // every byte that came
        std::size_t replyStart = 0;  // where the reply (its echo) begins among them
    };

    // The fast style's derived waits for one exchange, once its echo is in.
    struct AnswerWatch {
        std::chrono::nanoseconds latency{0};  // what the answer is given for the adapter
        TimePoint due;  // the whole reply's due time without the allowance
    };

    bool HeldByThisThread() const { return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    void Release();
    template <class Work>
    auto UnderLine(Work work) -> decltype(work());
    Result<Bytes> Run(std::span<const std::uint8_t> frame, std::size_t replyLength, LongAnswers longAnswers);
    Transfer Carry(std::span<const std::uint8_t> frame, std::size_t replyLength, LongAnswers longAnswers,
                   std::span<std::uint8_t> buffer);
    bool DerivesWaits() const { return rules_.style == LineStyle::Fast && !rules_.timeout; }
    TimePoint EchoDeadline(TimePoint sent, std::size_t frameLength) const;
    AnswerWatch WatchAnswer(TimePoint sent, TimePoint echoed, std::size_t frameLength, std::size_t replyLength);
    TimePoint RestDeadline(const AnswerWatch& watch, std::size_t missing) const;
    std::pair<int, int> Addressee(std::span<const std::uint8_t> frame) const;
    std::chrono::nanoseconds AllowanceFor(std::span<const std::uint8_t> frame) const;
    std::chrono::nanoseconds LatencyForExtraBytes() const;
    PortResult Purge();
    void NoteLateBytes();
    PortResult LetTheLineFallQuiet(std::chrono::nanoseconds atLeast = std::chrono::nanoseconds::zero());
    Status StatusOf(std::span<const std::uint8_t> frame, std::size_t replyLength,
                    std::span<const std::uint8_t> received, std::size_t start);

    Port& port_;
    LineRules rules_;
    Pause pause_;
    LineListener* listener_ = nullptr;
    DeliveryLatency delivery_;
    AnswerDelay answerDelay_;
    TimePoint lastHeard_{};  // when the last exchange ended or a byte last came
    bool answerMissed_ = false;  // the last exchange gave up on its answer; bytes now would be it
    std::size_t lateAnswers_ = 0;
    bool echoHeard_ = false;  // an exchange brought back its frame's echo: the adapter echoes
    std::set<std::pair<int, int>> answered_;  // (rate, addressee) of every complete answer

    std::mutex line_;
    std::atomic<std::thread::id> holder_{};
    bool inExchange_ = false;  // touched only by the holder
};

}  // namespace torvane::servo
