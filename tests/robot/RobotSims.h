#pragma once
// Robots on virtual servos: one virtual line (sim::ServoLine) per robot line,
// each on a real pseudo-terminal in the test's own port-map directory, and
// the robot file's lines put on them for the run; the traces show what
// reached the servos.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BipedRobot.h"
#include "TempFolder.h"
#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/RateTable.h"
#include "sim/ServoLine.h"

namespace torvane::robot::test {

namespace fs = std::filesystem;
using ::torvane::test::TempFolder;

inline const std::string& kBiped = ::torvane::test::kBipedRobotFile;

inline sim::ServoConfig ServoAt(int id, int bitRate, int position = 7500)
{
    sim::ServoConfig servo;
    servo.id = id;
    servo.rateCode = *servo::RateCodeOf(bitRate);
    servo.position = position;
    return servo;
}

// What reached a servo beyond reads: positions, free requests, writes.
inline std::vector<std::string> Acts(const sim::ServoLine& line)
{
    std::vector<std::string> acts;
    for (const sim::TraceEntry& entry : line.Trace())
        if (entry.kind == sim::TraceKind::FrameIn && entry.meaning.rfind("read ", 0) != 0 && entry.meaning != "ID read")
            acts.push_back(entry.meaning);
    return acts;
}

class RobotOnSims : public ::testing::Test {
protected:
    sim::ServoLine& StartLine(const std::string& line, std::vector<sim::ServoConfig> servos, bool noEcho = false)
    {
        sim::LineOptions options;
        options.noWireDelay = true;
        options.noEcho = noEcho;
        options.servos = std::move(servos);
        return StartLine(line, std::move(options));
    }

    // `options` with the test's port-map directory.
    sim::ServoLine& StartLine(const std::string& line, sim::LineOptions options)
    {
        options.portMapDirectory = Ports();
        auto& started = sims_[line];
        started = std::make_unique<sim::ServoLine>(options);
        return *started;
    }

    // The biped's lines on the virtual ones, each by its COMn name.
    void StartBiped(std::vector<sim::ServoConfig> legs, std::vector<sim::ServoConfig> arms)
    {
        StartLine("legs", std::move(legs));
        StartLine("arms", std::move(arms));
    }

    sim::ServoLine& Sim(const std::string& line) { return *sims_.at(line); }
    fs::path Ports() const { return folder_ / "ports"; }
    fs::path RobotPath() const { return folder_ / "biped.yaml"; }

    Robot Biped(const std::string& text = kBiped)
    {
        std::ofstream(RobotPath()) << text;
        return LoadRobot(RobotPath());
    }

    PortOverrides OnSims() const
    {
        PortOverrides ports;
        for (const auto& [line, sim] : sims_)
            ports[line] = sim->PortName();
        return ports;
    }

    // A fixed wait per exchange keeps a busy test machine from hiding a servo.
    static constexpr std::chrono::milliseconds kFixedWait{50};

    LinesRequest OnSimsRequest() const { return {OnSims(), Ports(), kFixedWait}; }

    LinesOpening Open(const Robot& robot, const PortOverrides& ports)
    {
        return OpenRobotLines(robot.file, {ports, Ports(), kFixedWait});
    }

    RobotLines OpenOnSims(const Robot& robot)
    {
        LinesOpening opening = Open(robot, OnSims());
        if (!opening.ok())
            throw std::runtime_error(opening.message);
        return std::move(*opening.lines);
    }

    void ClearTraces()
    {
        for (auto& [line, sim] : sims_)
            sim->ClearTrace();
    }

    std::vector<std::string> AllActs() const
    {
        std::vector<std::string> acts;
        for (const auto& [line, sim] : sims_)
            for (std::string& act : Acts(*sim))
                acts.push_back(line + ": " + act);
        return acts;
    }

    TempFolder folder_;
    std::map<std::string, std::unique_ptr<sim::ServoLine>> sims_;
};

}  // namespace torvane::robot::test
