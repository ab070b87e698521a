// torvane-sim: virtual Vesk 3.0 servos on a pseudo-terminal (see SimUsage()).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <cstring>

#include "SimArguments.h"
#include "torvane/Version.h"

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
        std::cout << "torvane-sim " << kVersion << "\n";
        return 0;
    }

    // Every thread inherits this mask, so only sigwait below sees Ctrl+C and SIGTERM.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    try {
        sim::ServoLine line(arguments->line);
        line.SetFault(arguments->fault);
        // Listen before telling anyone the port exists, so no early frame goes untraced.
        if (arguments->trace) {
            const auto origin = std::chrono::steady_clock::now();
            line.SetTraceListener([origin](const sim::TraceEntry& entry) {
                std::cout << sim::Format(entry, origin) << std::endl;
            });
        }
        std::cout << "torvane-sim: " << line.PortName() << " -> " << line.DevicePath() << std::endl;
        int signal = 0;
        sigwait(&endSignals, &signal);
        std::cerr << "torvane-sim: " << ::strsignal(signal) << ", removing " << line.LinkPath().string() << "\n";
    } catch (const sim::LineError& failure) {
        std::cerr << "torvane-sim: " << failure.what() << "\n";
        return 3;
    }
    return 0;
}
