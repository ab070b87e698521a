#pragma once
// A fixture for the robot commands end to end: one virtual line per line of
// the robot file, each on a real pty in the test's own port-map directory,
// the robot file written beside them, the program run with --line putting
// each line on its virtual one, and what the servos of each line heard.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BipedRobot.h"
#include "CliTest.h"
#include "TorvaneProcess.h"
#include "VirtualLines.h"
#include "sim/ServoLine.h"

namespace torvane::cli::testing {

inline const std::string& kBiped = test::kBipedRobotFile;

inline constexpr int kLegs = 1250000;
inline constexpr int kArms = 625000;

inline sim::ServoConfig RobotServo(int id, int rate, int position = 7500)
{
    sim::ServoConfig servo = Servo(id, rate);
    servo.position = position;
    return servo;
}

class RobotCli : public ::testing::Test, protected test::VirtualLines {
protected:
    // Both lines, every joint's servo in place.
    void StartBipedInPlace() { StartBiped({RobotServo(3, kLegs), RobotServo(4, kLegs)}, {RobotServo(1, kArms)}); }

    std::filesystem::path Path(const std::string& name) const { return folder_.Path() / name; }
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name)) << text;
        return Path(name).string();
    }
    std::string RobotFile(const std::string& text = kBiped) const { return Write("biped.yaml", text); }

    // --dir, a --line for every virtual line, and a fixed wait a busy test
    // machine cannot outrun.
    std::vector<std::string> RobotArgs() const
    {
        std::vector<std::string> args{"--dir", Ports().string(), "--timeout", timeoutMs_};
        for (const auto& [line, sim] : sims_)
            args.insert(args.end(), {"--line", line + "=" + sim->PortName()});
        return args;
    }
    std::vector<std::string> With(std::vector<std::string> args) const
    {
        const std::vector<std::string> robot = RobotArgs();
        args.insert(args.end(), robot.begin(), robot.end());
        return args;
    }
    Finished RunRobot(const std::vector<std::string>& args, const RunOptions& options = {}) const
    {
        return RunTorvane(With(args), options);
    }

    bool NothingHeard() const
    {
        for (const auto& [line, sim] : sims_)
            for (const sim::TraceEntry& entry : sim->Trace())
                if (entry.kind == sim::TraceKind::FrameIn)
                    return false;
        return true;
    }

    std::string timeoutMs_ = "50";  // each silent address costs this much
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace torvane::cli::testing
