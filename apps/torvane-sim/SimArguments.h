#pragma once
// The torvane-sim command line turned into line options.
//
// Pure: no I/O besides building texts; main() prints and exits.
#include <optional>
#include <string>
#include <vector>

#include "sim/ServoLine.h"

namespace torvane::simapp {

struct SimArguments {
    sim::LineOptions line;
    sim::Fault fault = sim::Fault::None;
    bool trace = false;
    bool control = false;  // read control lines on standard input (Control.h)
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; on a mistake returns nullopt and sets `error` to a message
// naming the argument. The directory defaults to the program's port-map directory.
std::optional<SimArguments> ParseSimArguments(const std::vector<std::string>& args, std::string& error);

std::string SimUsage();

}  // namespace torvane::simapp
