// Runs a robot's control loop at 100 Hz: activates the robot (its rest pose
// from the robot file, reached without a jump), then on every tick reads
// where the joints are and writes a small sway about where activation left
// them, as a control framework's loop would, and at the end holds.
//
//   control_loop ROBOT.yaml [TICKS] [LINE=PORT]...
//
// TICKS: how many (default 1000); LINE=PORT puts a line of the robot file
// on another port for this run ("legs=COM9"). A ros2_control hardware
// interface makes the same calls: on_activate -> Robot::Activate, read ->
// Robot::Read, write -> Robot::Write, on_deactivate -> Robot::Deactivate.
//
// Ends with the exit status of the failure's kind (1 a joint's servo, 2 a
// file or a value, 3 a port), as the torvane command line does.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>

#include <torvane/torvane.hpp>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::milliseconds(10);  // 100 Hz
constexpr double kSwayDeg = 2.0;

// The sway's target for a joint about `centre`, kept within its range where the files tell it.
double Sway(const torvane::JointInfo& joint, double centre, long tick)
{
    double target = centre + kSwayDeg * std::sin(tick * 2 * 3.14159265358979 / 200);
    for (const auto& range : {joint.range, joint.limitsDeg})
        if (range)
            target = std::clamp(target, range->low, range->high);
    return target;
}

int Usage()
{
    std::cerr << "usage: control_loop ROBOT.yaml [TICKS] [LINE=PORT]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    long ticks = 1000;
    torvane::RobotOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto equals = argument.find('=');
        if (equals != std::string::npos)
            options.ports[argument.substr(0, equals)] = argument.substr(equals + 1);
        else if (i == 2 && argument.find_first_not_of("0123456789") == std::string::npos && argument.size() < 10)
            ticks = std::stol(argument);
        else
            return Usage();
    }
    try {
        torvane::Robot robot(argv[1], options);
        const std::vector<torvane::JointInfo> joints = robot.Joints();
        robot.Activate();  // on_activate: the rest pose, without a jump

        torvane::JointAngles centre;
        for (const torvane::JointSample& joint : robot.Read())
            centre[joint.joint] = joint.degrees;
        long missed = 0;
        long late = 0;
        auto next = Clock::now();
        for (long tick = 0; tick < ticks; ++tick) {
            const std::vector<torvane::JointSample> state = robot.Read();  // read: the latest positions
            torvane::JointAngles command;
            for (const torvane::JointInfo& joint : joints)
                command[joint.name] = Sway(joint, centre.at(joint.name), tick);
            missed += static_cast<long>(robot.Write(command).size());  // write: one command per joint
            next += kPeriod;
            if (Clock::now() > next)
                ++late;
            std::this_thread::sleep_until(next);
            if (tick + 1 == ticks)
                for (const torvane::JointSample& joint : state)
                    std::cout << joint.joint << ' ' << joint.degrees << " degrees\n";
        }
        robot.Deactivate();  // on_deactivate: the joints hold their last targets
        std::cout << ticks << " ticks at 100 Hz: " << missed << " answers missed, " << late << " ticks late\n";
        return 0;
    } catch (const torvane::Error& error) {
        std::cerr << "control_loop: " << error.what() << '\n';
        return torvane::ExitStatusOf(error.kind());
    }
}
