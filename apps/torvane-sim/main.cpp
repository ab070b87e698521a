// torvane-sim: virtual Vesk 3.0 servos on a pseudo-terminal, or on one for each
// line of a robot file (see SimUsage()).
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Control.h"
#include "ControlInput.h"
#include "LinePlan.h"
#include "Output.h"
#include "SimArguments.h"
#include "robot/RobotFile.h"
#include "torvane/version.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// From a signal to the end of the program, whatever the readers of its output do.
constexpr auto kEndWithin = std::chrono::milliseconds(900);
// Trace lines that may wait for a slow reader.
constexpr std::size_t kWaitingLines = 4096;

using Lines = std::vector<std::unique_ptr<torvane::sim::ServoLine>>;

// The lines of `plans`, in their order. Those that name their port claim it
// first, so that a line given the next free name cannot take it from them.
Lines StartLines(const std::vector<torvane::simapp::LinePlan>& plans, const torvane::simapp::SimArguments& arguments,
                 torvane::simapp::Output& output)
{
    Lines lines(plans.size());
    const auto origin = Clock::now();
    for (const bool named : {true, false})
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (plans[i].options.portName.empty() == named)
                continue;
            try {
                lines[i] = std::make_unique<torvane::sim::ServoLine>(plans[i].options);
            } catch (const torvane::sim::LineError& failure) {
                if (plans[i].name.empty())
                    throw;
                throw torvane::sim::LineError("line " + plans[i].name + ": " + failure.what());
            }
            lines[i]->SetFault(arguments.fault);
            // Listen before telling anyone the port exists, so no early frame goes untraced.
            if (arguments.trace) {
                const std::string prefix = plans[i].name.empty() ? "" : plans[i].name + ": ";
                lines[i]->SetTraceListener([origin, prefix, &output](const torvane::sim::TraceEntry& entry) {
                    output.Line(1, prefix + torvane::sim::Format(entry, origin));
                });
            }
        }
    return lines;
}

// "torvane-sim: COM9 -> /dev/pts/5" for the one line of a run without a
// robot; for a robot's lines one "torvane-sim: line legs: COM9 -> /dev/pts/5"
// each, then "torvane-sim: use --line legs=COM9 --line arms=COM10".
std::vector<std::string> StartListing(const std::vector<torvane::simapp::LinePlan>& plans, const Lines& lines)
{
    const std::string prefix = "torvane-sim: ";
    if (plans.front().name.empty())
        return {prefix + lines.front()->PortName() + " -> " + lines.front()->DevicePath()};
    std::vector<std::string> listing;
    std::string overrides;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const std::string& name = plans[i].name;
        listing.push_back(prefix + "line " + name + ": " + lines[i]->PortName() + " -> " + lines[i]->DevicePath());
        overrides += (overrides.empty() ? "" : " ") + std::string("--line ") + name + "=" + lines[i]->PortName();
    }
    listing.push_back(prefix + "use " + overrides);
    return listing;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace torvane;
    std::string error;
    auto arguments = simapp::ParseSimArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!arguments) {
        std::cerr << "torvane-sim: " << error << "\n";
        return 2;
    }
    if (arguments->help) {
        std::cout << simapp::SimUsage();
        return 0;
    }
    if (arguments->version) {
        std::cout << "torvane-sim " << TORVANE_VERSION_STRING << "\n";
        return 0;
    }
    // A robot file and options that do not fit are refused before any port is made.
    std::vector<simapp::LinePlan> plans;
    try {
        if (arguments->robot)
            plans = simapp::PlanRobotLines(robot::LoadRobotFile(*arguments->robot), *arguments);
        else
            plans.push_back(simapp::PlanOneLine(*arguments));
    } catch (const robot::RobotFileError& bad) {
        std::cerr << "torvane-sim: " << bad.what() << "\n";
        return 2;
    } catch (const simapp::PlanError& bad) {
        std::cerr << "torvane-sim: " << bad.what() << "\n";
        return 2;
    }

    // A reader that goes away must not end the servo before it removes its link.
    std::signal(SIGPIPE, SIG_IGN);
    // Every thread inherits this mask, so only sigwait below sees Ctrl+C and SIGTERM.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    simapp::Output output(kWaitingLines);
    int signal = 0;
    std::string links;
    Clock::time_point deadline;
    try {
        const Lines lines = StartLines(plans, *arguments, output);
        for (std::string& text : StartListing(plans, lines))
            output.Line(1, std::move(text));
        std::vector<simapp::ControlledLine> controlled;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            links += (links.empty() ? "" : ", ") + lines[i]->LinkPath().string();
            controlled.push_back({plans[i].name, lines[i].get(), plans[i].joints});
        }
        std::optional<simapp::ControlInput> control;
        if (arguments->control) {
            for (std::string& servo : simapp::ServoListing(controlled))
                output.Line(1, std::move(servo));
            auto answer = [&output](const std::string& text) {
                if (!text.empty())
                    output.Line(1, text);
            };
            control.emplace(
                    STDIN_FILENO, simapp::kMaxControlLine,
                    [&controlled, answer](const std::string& text) {
                        answer(simapp::RunControlLine(controlled, text));
                    },
                    [answer](const std::string& start) { answer(simapp::RefuseLongLine(start)); });
        }
        sigwait(&endSignals, &signal);
        deadline = Clock::now() + kEndWithin;
    } catch (const std::runtime_error& failure) {  // a LineError, or no control input
        output.Line(2, std::string("torvane-sim: ") + failure.what());
        if (!output.Finish(Clock::now() + kEndWithin))
            std::_Exit(3);
        return 3;
    }
    output.Line(2, "torvane-sim: " + std::string(::strsignal(signal)) + ", removed " + links);
    if (!output.Finish(deadline))
        std::_Exit(0);
    return 0;
}
