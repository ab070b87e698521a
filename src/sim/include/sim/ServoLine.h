#pragma once
// A virtual servo line: a pseudo-terminal whose slave is linked as "COM<n>"
// in a port-map directory, with one or more virtual servos on it.
//
// The line echoes every byte it receives (as the half-duplex wire does, at
// any rate), splits the input into frames (FrameParser.h) and lets each servo
// that is addressed answer (VirtualServo.h lists the answers). For every frame
// it reads the line settings from its own side of the pty (termios2); a servo
// answers only when the line's bit rate is its own (within 1 %). Nothing else
// is demanded: a pty forces 8 data bits and drops parity whatever the host
// sets, and a receiver takes one stop bit as well as two. At a wrong rate only the echo comes back.
// When several servos answer one frame (the ID commands), their answers
// collide on the wire: the bytes come out ANDed, as on an open-drain line.
//
// Servos are plugged into the line one by one (PlugServoIn, UnplugServo,
// while the line stays; Unplug and Replug act on the whole line): one
// unplugged neither hears nor answers, as if absent, and keeps its state for
// when it is plugged in again (VirtualServo.h). SetShaftPath gives a free
// servo's shaft to a hand (ShaftPath.h); its position answers report where
// the hand has it. Servos are given by their index in LineOptions::servos;
// the trace names them "servo <index + 1>", as torvane-sim numbers them.
//
// Time: each character takes 12 bit times at the line's rate on the wire
// (echo and answer both), and an answer starts `answerDelay` after the last
// echo byte. `noWireDelay` sends everything at once. A partial frame is
// dropped after 50 ms without input. A host that sends faster than the wire
// carries fills a backlog of 8 KiB; what does not fit is not sent (one trace
// event per read says how much).
//
// The host's adapter: with `adapterLatency` above zero the line plays a USB
// adapter's latency timer. What the host receives (echo and answers) goes to
// it in packets of at most kAdapterPacket bytes, each when it is full or
// `adapterLatency` after its first byte came off the wire. `noEcho` plays an
// adapter whose RX is not joined to its TX on the servo line: the servos hear
// every frame and act on it, but nothing comes back to the host, neither the
// echo nor the answers. `answersOnly` plays an adapter that switches the
// line's direction and so does not hear its own bytes: the echo still takes
// its wire time, but only the servos' answers come back to the host.
//
// A host killed while it held the port leaves the pseudo-terminal exclusive
// (TIOCEXCL), which the kernel keeps while the line lives: the line clears
// the flag once it has seen it twice, a quarter of a second apart, with no
// program holding a lock on the slave (one trace event).
//
// The trace keeps the latest kTraceCapacity entries. Bytes that are not a
// whole frame make one Dropped entry per run within a read, whatever its
// length (the entry shows the first bytes and counts them all).
//
// Faults act on every frame while set (SetFault):
//   NoAnswer       echo only
//   ShortAnswer    the answer without its last byte
//   LongAnswer     the answer followed by 6 extra bytes (a block read: 68 with echo)
//   WrongEcho      the echo of each command byte has its low bit flipped
//   LateAnswer     the answer comes 1500 ms late (after the host's 1000 ms time-out)
//   BadCheckWords  block reads carry check word 1 = 29999 (the stored block keeps its own)
//   Unplug         the next frame is echoed, then the pty closes and the link
//                  vanishes; the host's pending read must fail. Replug() comes back.
//
// `dropEvery` N loses one answer in N, beside any fault: the Nth answer the
// line would send, the 2Nth, ... (counted from the start, whichever servo
// gives it), so a test knows which. The servo heard its frame and acted on it;
// only its answer never comes (one trace event each).
//
// Threads: the constructor starts the line's own thread; every public member
// may be called from any thread (Unplug not from the trace listener, which
// runs on the line's thread and must not block). The destructor removes the
// link first, then stops the thread and closes the pty. The port name is
// claimed as PortClaim.h says. Errors at start (name taken, directory not
// writable or not safe, no pty) throw LineError with a message naming the
// path and cause.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/LineTrace.h"
#include "sim/ShaftPath.h"
#include "sim/VirtualServo.h"

namespace torvane::sim {

// Automatic names start here: the first "COM<n>" from 9 up that is neither in
// the port-map directory nor a real serial device.
constexpr int kFirstAutoPortNumber = 9;
constexpr std::size_t kTraceCapacity = 10000;
// Received bytes a USB adapter's packet carries (64 with its 2 status bytes).
constexpr std::size_t kAdapterPacket = 62;

enum class Fault { None, NoAnswer, ShortAnswer, LongAnswer, WrongEcho, LateAnswer, BadCheckWords, Unplug };

// "none", "no-answer", "short", "long", "bad-echo", "late", "bad-check", "unplug".
const char* FaultName(Fault fault);
std::optional<Fault> FaultOfName(const std::string& name);

class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LineOptions {
    std::filesystem::path portMapDirectory;  // missing levels are created, mode 0700
    std::string portName;  // "COM9"; empty: first free name
    std::vector<ServoConfig> servos{ServoConfig{}};
    bool noWireDelay = false;
    std::chrono::microseconds answerDelay{200};
    std::chrono::milliseconds adapterLatency{0};
    bool noEcho = false;
    std::size_t dropEvery = 0;  // 0: no answer is lost
    bool answersOnly = false;
};

class ServoLine {
public:
    explicit ServoLine(LineOptions options);
    ~ServoLine();
    ServoLine(const ServoLine&) = delete;
    ServoLine& operator=(const ServoLine&) = delete;

    std::string PortName() const;  // "COM9"
    std::filesystem::path LinkPath() const;  // <dir>/COM9
    std::string DevicePath() const;  // "/dev/pts/5" (changes on Replug)

    std::size_t ServoCount() const;
    ServoState Servo(std::size_t index) const;
    void SetBlock(std::size_t index, const Block& block);
    void SetPosition(std::size_t index, int position);
    void SetStretch(std::size_t index, int stretch);
    void SetSpeed(std::size_t index, int speed);
    // True when this changed anything (false: it was so already).
    bool PlugServoIn(std::size_t index);
    bool UnplugServo(std::size_t index);
    // False, and nothing changes, while the servo holds its shaft (plugged
    // in and not free).
    bool SetShaftPath(std::size_t index, const ShaftPath& path);

    void SetFault(Fault fault);
    void Unplug();
    void Replug();
    bool IsPlugged() const;

    std::vector<TraceEntry> Trace() const;
    void ClearTrace();
    // Waits until at least `count` entries of `kind` were recorded since the
    // trace was last cleared (also those beyond its capacity); false on time-out.
    bool WaitForTrace(TraceKind kind, std::size_t count, std::chrono::milliseconds timeout) const;
    // Called on the line's thread for each new entry (the --trace monitor).
    // Once this returns, the previous listener is not running and never runs again.
    void SetTraceListener(std::function<void(const TraceEntry&)> listener);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace torvane::sim
