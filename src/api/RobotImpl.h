#pragma once
// What a torvane::Robot holds: the robot (its file and the calibration
// applied), its open lines and, while active, its control loop, until
// Close(). Robot::Impl is this state under the name the public header
// declares.
//
// One call runs at a time: each holds the open robot through a RobotUse for
// as long as it runs, and a call from another thread waits for it. Close()
// marks the robot closed, which the stop request of every long call includes
// (a check, a play, a glide, a range being recorded, a set-up, an
// activation) and which ends every wait for a turn, then waits until the
// calls of other threads have ended and lets the lines go: nothing is sent
// after it returns. A Close() from inside a call, on its own thread, does not
// wait for that call; the lines then close when it ends. A Close() from a
// line's thread of a play would wait for the play that runs it: never.
//
// What the robot is (its joints, its calibration) is read under a lock of
// its own, so Joints() and Calibration() need no turn; only a calibration,
// in its turn, changes it.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "robot/CalibrationFile.h"
#include "robot/ControlLoop.h"
#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/Robot.hpp"

namespace torvane::api {

// The robot as it is known: its file, the calibration applied, and the
// calibration file's entries as read (those not applied are reported).
struct KnownRobot {
    robot::Robot robot;
    robot::Calibrations held;
};

struct OpenRobot {
    explicit OpenRobot(robot::RobotLines opened) : lines(std::move(opened)) {}

    robot::RobotLines lines;
    std::unique_ptr<robot::ControlLoop> loop;  // while active; destroyed before the lines
};

class RobotState;

// One call's turn on the open robot.
class RobotUse {
public:
    RobotUse(RobotState& state, std::shared_ptr<OpenRobot> open);
    ~RobotUse();
    RobotUse(const RobotUse&) = delete;
    RobotUse& operator=(const RobotUse&) = delete;

    OpenRobot& operator*() const { return *open_; }
    OpenRobot* operator->() const { return open_.get(); }

private:
    RobotState& state_;
    std::shared_ptr<OpenRobot> open_;
};

class RobotState {
public:
    RobotState(KnownRobot known, std::unique_ptr<OpenRobot> open, std::filesystem::path file, tasks::StopRequest stop);
    RobotState(const RobotState&) = delete;
    RobotState& operator=(const RobotState&) = delete;

    const std::filesystem::path file;  // as given
    const std::string name;
    const std::vector<RobotLineInfo> lines;  // in the robot file's order

    // What a call needs of the control loop: nothing, that it is not active
    // (it would send beside the loop), that it is.
    enum class Loop { Either, Inactive, Active };
    // The open robot for one call, once the call running has ended: PortError
    // once closed, InvalidValue (nothing sent) when the loop is not as needed.
    RobotUse Use(Loop needs = Loop::Either);
    void Close();
    bool Closed() const { return closed_.load(); }
    // Whether the control loop runs: set in the turns of Activate and Deactivate.
    bool Active() const { return active_.load(); }
    void SetActive(bool active) { active_.store(active); }

    // A copy of what the robot is now.
    KnownRobot Known() const;
    // Called in a call's turn only: the robot from now on.
    void Learn(KnownRobot known);
    // The robot as it is now, for a call in its turn (no one else changes it meanwhile).
    const robot::Robot& Current() const { return known_.robot; }

    // RobotOptions::stop, or Close(): what every long call asks between two frames.
    tasks::StopRequest StopRequest();
    // Throws when the stop request ended a call: PortError when it was
    // Close() (`during` says where, e.g. " during frame 2"), else Stopped.
    void ThrowIfStopped(bool stopped, const std::string& during = {}) const;

private:
    friend class RobotUse;

    // The turn taken, or PortError; Release gives it back.
    std::shared_ptr<OpenRobot> Take();
    void Release(std::shared_ptr<OpenRobot>& open);

    const tasks::StopRequest stop_;
    mutable std::mutex knownGuard_;
    KnownRobot known_;
    mutable std::mutex guard_;  // of what follows
    std::condition_variable changed_;  // a call ended, or the robot was closed
    std::shared_ptr<OpenRobot> open_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> active_{false};
    bool busy_ = false;  // a call has its turn
    std::multiset<std::thread::id> users_;  // the threads of the calls running or waiting
};

// The PortError of a call on a closed robot (or a Robot moved from).
[[noreturn]] void ThrowRobotClosed(const std::string& name, const std::string& during = {});

// The line of that name; the robot's joints name only its lines.
const RobotLineInfo& LineInfoOf(const RobotState& state, const std::string& line);

}  // namespace torvane::api

namespace torvane {

class Robot::Impl : public api::RobotState {
public:
    using RobotState::RobotState;
};

}  // namespace torvane

namespace torvane::api {

// The state of a Robot; PortError once it was moved from.
inline RobotState& StateOf(RobotState* state)
{
    if (!state)
        ThrowRobotClosed({});
    return *state;
}

}  // namespace torvane::api
