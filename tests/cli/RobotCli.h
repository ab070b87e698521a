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

#include "CliTest.h"
#include "TorvaneProcess.h"
#include "sim/ServoLine.h"

namespace torvane::cli::testing {

// The file's ports stand for another computer's: every run puts the lines on
// the virtual ones with --line.
inline const std::string kBiped = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: /dev/serial/by-id/usb-0403_6001_A1B2C3-if00-port0, rate: 1250000}
  arms: {port: COM4, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3, limits_deg: [-90, 10]}
  right_knee: {line: legs, id: 4, reverse: true}
  left_elbow: {line: arms, id: 1}
)";

inline constexpr int kLegs = 1250000;
inline constexpr int kArms = 625000;

inline sim::ServoConfig RobotServo(int id, int rate, int position = 7500)
{
    sim::ServoConfig servo = Servo(id, rate);
    servo.position = position;
    return servo;
}

class RobotCli : public ::testing::Test {
protected:
    sim::ServoLine& StartLine(const std::string& line, std::vector<sim::ServoConfig> servos)
    {
        sim::LineOptions options;
        options.portMapDirectory = Ports();
        options.noWireDelay = true;
        options.servos = std::move(servos);
        auto& started = sims_[line];
        started = std::make_unique<sim::ServoLine>(options);
        return *started;
    }
    void StartBiped(std::vector<sim::ServoConfig> legs, std::vector<sim::ServoConfig> arms)
    {
        StartLine("legs", std::move(legs));
        StartLine("arms", std::move(arms));
    }
    // Both lines, every joint's servo in place.
    void StartBipedInPlace() { StartBiped({RobotServo(3, kLegs), RobotServo(4, kLegs)}, {RobotServo(1, kArms)}); }

    sim::ServoLine& Sim(const std::string& line) { return *sims_.at(line); }
    std::filesystem::path Ports() const { return folder_.Path() / "ports"; }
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

    void ClearTraces()
    {
        for (auto& [line, sim] : sims_)
            sim->ClearTrace();
    }
    // What reached a line's servos beyond reads: positions, free requests, writes.
    std::vector<std::string> Acts(const std::string& line) const
    {
        std::vector<std::string> acts;
        for (const sim::TraceEntry& entry : sims_.at(line)->Trace())
            if (entry.kind == sim::TraceKind::FrameIn && !entry.meaning.starts_with("read ") &&
                entry.meaning != "ID read")
                acts.push_back(entry.meaning);
        return acts;
    }
    bool NothingActed() const
    {
        for (const auto& [line, sim] : sims_)
            if (!Acts(line).empty())
                return false;
        return true;
    }
    bool NothingHeard() const
    {
        for (const auto& [line, sim] : sims_)
            for (const sim::TraceEntry& entry : sim->Trace())
                if (entry.kind == sim::TraceKind::FrameIn)
                    return false;
        return true;
    }
    // The targets servo `id` of `line` was sent, in order.
    std::vector<int> TargetsSent(const std::string& line, int id) const
    {
        const std::string prefix = "position ID " + std::to_string(id) + " target ";
        std::vector<int> targets;
        for (const std::string& act : Acts(line))
            if (act.starts_with(prefix))
                targets.push_back(std::stoi(act.substr(prefix.size())));
        return targets;
    }

    servo::testing::TempFolder folder_;
    std::map<std::string, std::unique_ptr<sim::ServoLine>> sims_;
    std::string timeoutMs_ = "50";  // each silent address costs this much
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace torvane::cli::testing
