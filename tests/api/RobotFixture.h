#pragma once
// The fixture of the public Robot's tests: one virtual line per robot line,
// each on a real pseudo-terminal in the test's own port-map directory, the
// robot file written beside it, torvane::Robot opened with its lines put on
// the virtual ones, and what the servos heard.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BipedRobot.h"
#include "TempFolder.h"
#include "VirtualLines.h"
#include "sim/ServoLine.h"
#include "torvane/torvane.hpp"

namespace torvane::test {

using namespace std::chrono_literals;

inline const std::string& kBiped = kBipedRobotFile;

inline constexpr int kLegs = 1250000;
inline constexpr int kArms = 625000;

inline sim::ServoConfig Servo(int id, int rate, int position = 7500)
{
    sim::ServoConfig servo;
    servo.id = id;
    servo.rateCode = rate == 115200 ? 10 : rate == 625000 ? 1 : 0;
    servo.position = position;
    return servo;
}

class RobotOnSims : public ::testing::Test, protected VirtualLines {
protected:
    std::filesystem::path CalibrationPath() const { return folder_.Path() / "biped.calibration.json"; }

    std::filesystem::path Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder_.Path() / name) << text;
        return folder_.Path() / name;
    }

    // A fixed wait per exchange keeps a busy test machine from hiding a servo.
    RobotOptions Options(std::function<bool()> stop = {}) const { return {OnSims(), Ports(), 50ms, std::move(stop)}; }

    torvane::Robot Open(const std::string& text = kBiped)
    {
        Write("biped.yaml", text);
        return torvane::Robot(RobotPath(), Options());
    }
};

}  // namespace torvane::test
