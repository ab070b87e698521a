/*
 * Opens the line or the robot a command works on, from the common options, and finds its servo.
 * OpenLine and OpenRobot build their object on the first call and hand back that same one
 * afterwards; both pass on a stop function that asks Interrupted(). FindServo and
 * FindAnsweringServo go through OpenLine, so a command need not call it first.
 */
#include "Context.h"

#include <chrono>
#include <map>

#include "Failure.h"
#include "Interruption.h"

namespace torvane::cli {

torvane::LineOptions Context::LineOptions() const
{
    torvane::LineOptions options;
    if (common_.timeoutMs)
        options.timeout = std::chrono::milliseconds(*common_.timeoutMs);
    options.portMapDirectory = common_.portMapDirectory;
    options.stop = [] { return Interrupted(); };
    return options;
}

torvane::Line& Context::OpenLine()
{
    if (!line_)
        line_.emplace(common_.port.value_or(""), LineOptions());
    return *line_;
}

namespace {

// --line legs=COM7 --line arms=/dev/ttyUSB1 into {legs: COM7, arms: /dev/ttyUSB1}.
std::map<std::string, std::string> LinePortsOf(const std::vector<std::string>& given)
{
    std::map<std::string, std::string> ports;
    for (const std::string& text : given) {
        const auto equals = text.find('=');
        // Name and port must both be non-empty. The first = splits, so "legs=a=b" gives legs the
        // port "a=b".
        if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
            FailUsage("--line " + Shown(text) + ": give a line of the robot file and a port, e.g. --line legs=COM7");
        const std::string name = text.substr(0, equals);
        // emplace leaves an existing name alone and returns false, which shows the repetition.
        if (!ports.emplace(name, text.substr(equals + 1)).second)
            FailUsage("--line " + Shown(name) + " is given twice: give each line one port");
    }
    return ports;
}

}  // namespace

torvane::Robot& Context::OpenRobot(const std::string& file)
{
    if (!robot_) {
        torvane::RobotOptions options{.ports = LinePortsOf(common_.linePorts),
                                      .portMapDirectory = common_.portMapDirectory,
                                      .stop = [] { return Interrupted(); }};
        if (common_.timeoutMs)
            options.timeout = std::chrono::milliseconds(*common_.timeoutMs);
        robot_.emplace(file, std::move(options));
    }
    return *robot_;
}

torvane::Servo Context::FindServo()
{
    torvane::Servo servo = OpenLine().ServoAt(common_.id, common_.rate);
    // An interruption during the search is caught here, so the command ends instead of going on
    // with the servo found.
    StopIfInterrupted();
    return servo;
}

torvane::Servo Context::FindAnsweringServo()
{
    torvane::Servo servo = OpenLine().AnsweringServo(common_.id, common_.rate);
    StopIfInterrupted();
    return servo;
}

void Context::StopIfInterrupted()
{
    if (Interrupted())
        FailStopped();
}

}  // namespace torvane::cli
