#pragma once
// One servo on the line, as the servo sees the protocol. It answers a frame
// only when the line runs at its own bit rate (the line checks that) and only
// frames addressed to its ID, except the ID commands, which every servo takes.
// Answers (after the line's echo of the whole frame):
//
//   frame                   answer                         effect
//   E0 00 00 00  ID read    E0|ID                   1 byte  -
//   C  01 01 01  ID write   C (new ID in C)         1 byte  ID := C & 0x1F
//   C  H  L      position   C, P>>7, P&0x7F         3 bytes P = position before the command;
//                                                            target 0: release the shaft (free mode);
//                                                            else leave free mode, move toward the
//                                                            target clamped to the block's limiters
//   C  00        block read C, 00, 58 block bytes  60 bytes -
//   C  01        stretch rd C, 01, stretch          3 bytes -
//   C  02        speed rd   C, 02, speed            3 bytes -
//   C  00 +58    block wr   C, 00                   2 bytes block stored; a changed rate code moves
//                                                            the servo to that rate after the answer
//   C  01 V      stretch wr C, 01                   2 bytes stretch := V (live value)
//   C  02 V      speed wr   C, 02                   2 bytes speed := V (live value)
//   anything else           no answer
//
// A servo configured to go silent after N frames takes the first N frames
// it is addressed by, then neither acts nor answers (one servo of a line
// unplugged).
//
// Power: a servo off the line (unplugged, ServoConfig::plugged false) hears
// nothing; its shaft is free and stays where it was. Plugged in again it
// powers up as a real servo does: it keeps what was written to it (ID, rate,
// block), comes up free where its shaft is, and takes its live stretch and
// speed from its block (the block's stretch digits hold twice the stretch).
//
// Motion: toward its target at (speed x 16 / 127) units per ms, computed from
// the clock given to each call. A servo held back (a load it cannot lift)
// stops `heldBack` units short of every target. In free mode every free request moves the
// position one step of a seeded random walk (a hand turning the shaft), so a
// given seed always yields the same positions; a shaft path (ShaftPath.h)
// given to a free servo takes the place of that walk, plugged in or not,
// until a position command takes the shaft back. Not thread-safe: the line
// guards each servo with its own lock.
#include <chrono>
#include <cstdint>
#include <optional>

#include "sim/FrameParser.h"
#include "sim/ServoBlock.h"
#include "sim/ShaftPath.h"

namespace torvane::sim {

using Clock = std::chrono::steady_clock;

// The defaults are a servo as it leaves the factory: ID 1 at 115200 bit/s,
// DefaultBlock(); set `plugged` false for one not on the line yet.
struct ServoConfig {
    int id = 1;
    int rateCode = 10;  // 10 = 115200, 1 = 625000, 0 = 1250000; written into the block
    bool slave = false;  // written into the block's flags (bit 7)
    Block block = DefaultBlock();
    int position = 7500;
    int stretch = 60;
    int speed = 127;
    std::uint32_t seed = 1;  // free-mode drift
    int heldBack = 0;  // units short of each target it stops; 0: it reaches them
    // A servo unplugged mid-run: after taking this many frames it neither
    // acts on nor answers any other.
    std::optional<std::size_t> silentAfterFrames;
    bool plugged = true;  // false: off the line until plugged in
};

struct ServoState {
    int id = 0;
    int rateCode = 0;
    bool slave = false;
    Block block{};
    int position = 0;
    int target = 0;  // 0 when free
    bool freeMode = false;
    int stretch = 0;
    int speed = 0;
    bool plugged = false;
    bool followsPath = false;  // a hand holds the shaft (ShaftPath.h)
};

class VirtualServo {
public:
    explicit VirtualServo(const ServoConfig& config, Clock::time_point now = Clock::now());

    // True when this servo takes the frame (its ID, or an ID command) and is
    // plugged in.
    bool IsAddressed(const Bytes& frame) const;
    // Acts on a frame this servo takes; returns its answer (empty: none).
    Bytes Handle(const Bytes& frame, Clock::time_point now);

    ServoState State(Clock::time_point now);
    std::uint32_t BitRate() const;

    void SetBlock(const Block& block);
    void SetPosition(int position, Clock::time_point now);
    void SetStretch(int stretch) { stretch_ = stretch; }
    void SetSpeed(int speed) { speed_ = speed; }

    bool IsPlugged() const { return plugged_; }
    void Unplug(Clock::time_point now);
    void PlugIn(Clock::time_point now);
    // The hand takes the shaft along `path` from `now`; false, and nothing
    // changes, while the servo holds its shaft (powered and not free).
    bool FollowPath(const ShaftPath& path, Clock::time_point now);

private:
    void Advance(Clock::time_point now);
    Bytes AnswerPosition(std::uint8_t command, int target, Clock::time_point now);
    void DriftByHand();

    int id_;
    Block block_;
    double position_;
    int target_ = 0;
    bool free_ = false;
    int stretch_;
    int speed_;
    std::uint32_t random_;
    int heldBack_;
    std::optional<std::size_t> silentAfterFrames_;
    std::size_t framesTaken_ = 0;
    int handVelocity_ = 0;
    Clock::time_point lastMotion_;
    bool plugged_;
    std::optional<ShaftPath> path_;
    Clock::time_point pathGiven_;
    double pathStart_ = 0;  // where the shaft was when the path was given
};

}  // namespace torvane::sim
