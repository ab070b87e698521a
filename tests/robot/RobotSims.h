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
#include "VirtualLines.h"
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

using ::torvane::test::Acts;

class RobotOnSims : public ::testing::Test, protected ::torvane::test::VirtualLines {
protected:
    Robot Biped(const std::string& text = kBiped)
    {
        std::ofstream(RobotPath()) << text;
        return LoadRobot(RobotPath());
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

    std::vector<std::string> AllActs() const
    {
        std::vector<std::string> acts;
        for (const auto& [line, sim] : sims_)
            for (std::string& act : Acts(*sim))
                acts.push_back(line + ": " + act);
        return acts;
    }
};

}  // namespace torvane::robot::test
