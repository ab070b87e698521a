#pragma once
// Plays a robot's motion (RobotMotion.h) on all its lines at once, on one
// schedule: one thread per line, each running the motion layer's player
// (Player.h: its interpolation, easing, drift-free ticks, skipped late ticks
// and the one silence rule) from one common time 0, so every line's tick
// targets are computed for the same times. Each line counts its own overruns;
// misses are counted per joint. Every target sent updates its line's memory
// of last targets as it goes out.
//
// One line failing (a servo silent by the core's rule, another failure of an
// exchange, the port gone) stops the play on every line before their next
// tick: the others hold their last targets, nothing is freed, and the report
// names the line, the joint and the frame. A stop request (asked by every
// line's thread, so it must be safe to call from several threads at once)
// ends the play on every line within a tick, the servos holding their last
// targets. Only a play that ended on every line lets its joints go, when
// asked to (freeAtEnd), each free request sent until heard (Silence.h).
//
// The motion must have passed CheckRobotMotion; the options CheckPlayOptions
// (their origin is the player's own).
// Threads: one per line that has joints in the motion, joined before
// PlayRobotMotion returns; the listener is called on them. Time-outs: each
// line's rules.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "robot/RobotLines.h"
#include "robot/RobotMotion.h"
#include "servo/motion/Player.h"

namespace torvane::robot {

// Members may be empty.
struct RobotPlayListener {
    // As each frame starts on the first line of the motion, on its thread.
    std::function<void(std::size_t frame, int loop, std::chrono::nanoseconds sinceStart)> frameStarted;
    // Each tick of each line, on that line's thread.
    std::function<void(const std::string& line, const motion::TickStart&)> tickStarted;
};

enum class RobotPlayEnd { Done, Stopped, LineFailed };

struct LinePlay {
    std::string line;
    motion::PlayEnd end = motion::PlayEnd::Done;
    long ticks = 0;
    long overruns = 0;
    long skipped = 0;
};

struct PlayFailure {
    JointFailure joint;  // the joint whose exchange failed, its line and port, and why
    std::size_t frame = 0;  // the frame being played, in the motion
    bool portFailed = false;  // the port or the line, not the servo (IsPortFailure)
};

struct RobotPlayReport {
    RobotPlayEnd end = RobotPlayEnd::Done;
    std::optional<PlayFailure> failure;  // LineFailed: the first line that failed
    std::vector<LinePlay> lines;  // in the motion's order (the robot file's)
    std::map<std::string, long> misses;  // joint -> answers it missed (tolerated, or the last ones)
    std::map<std::string, int> lastSent;  // joint -> the last target sent
    std::chrono::nanoseconds elapsed{0};  // the longest line's, from time 0
    std::chrono::nanoseconds planned{0};  // the sum of the durations played, after tempo
};

RobotPlayReport PlayRobotMotion(const RobotMotion& motion, RobotLines& lines, const motion::PlayOptions& options,
                                const motion::StopAsked& stop = {}, const RobotPlayListener& listener = {});

}  // namespace torvane::robot
