// torvane-sim: virtual Vesk 3.0 servos on a pseudo-terminal (see SimUsage()).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Output.h"
#include "SimArguments.h"
#include "torvane/version.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// From a signal to the end of the program, whatever the readers of its output do.
constexpr auto kEndWithin = std::chrono::milliseconds(900);
// Trace lines that may wait for a slow reader.
constexpr std::size_t kWaitingLines = 4096;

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
    std::string link;
    Clock::time_point deadline;
    try {
        sim::ServoLine line(arguments->line);
        line.SetFault(arguments->fault);
        // Listen before telling anyone the port exists, so no early frame goes untraced.
        if (arguments->trace) {
            const auto origin = Clock::now();
            line.SetTraceListener(
                    [origin, &output](const sim::TraceEntry& entry) { output.Line(1, sim::Format(entry, origin)); });
        }
        output.Line(1, "torvane-sim: " + line.PortName() + " -> " + line.DevicePath());
        link = line.LinkPath().string();
        sigwait(&endSignals, &signal);
        deadline = Clock::now() + kEndWithin;
    } catch (const sim::LineError& failure) {
        output.Line(2, std::string("torvane-sim: ") + failure.what());
        if (!output.Finish(Clock::now() + kEndWithin))
            std::_Exit(3);
        return 3;
    }
    output.Line(2, "torvane-sim: " + std::string(::strsignal(signal)) + ", removed " + link);
    if (!output.Finish(deadline))
        std::_Exit(0);
    return 0;
}
