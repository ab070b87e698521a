#pragma once
// The torvane-sim command line turned into line options.
//
// Pure: no I/O besides building texts; main() prints and exits.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/ServoLine.h"

namespace torvane::simapp {

// --factory LINE:N[:ID[:RATE]] with --robot: these servos, unplugged, on the
// robot's line LINE instead of its joints' servos.
struct FactoryLine {
    std::string line;
    std::vector<sim::ServoConfig> servos;
};

struct SimArguments {
    // Without --robot the one line; with it what every line shares, its servos
    // left empty.
    sim::LineOptions line;
    std::optional<std::filesystem::path> robot;
    std::vector<FactoryLine> factoryLines;  // with --robot, in the order given
    std::uint32_t seed = 1;  // of the first servo; each next one gets the next seed
    sim::Fault fault = sim::Fault::None;
    bool trace = false;
    bool control = false;  // read control lines on standard input (Control.h)
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; on a mistake returns nullopt and sets `error` to a message
// naming the argument. The directory defaults to the program's port-map
// directory. Whether a --factory line names a line of the robot is for the
// robot file to say (RobotLines.h).
std::optional<SimArguments> ParseSimArguments(const std::vector<std::string>& args, std::string& error);

std::string SimUsage();

}  // namespace torvane::simapp
