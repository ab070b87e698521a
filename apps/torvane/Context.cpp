#include "Context.h"

#include <chrono>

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

torvane::Servo Context::FindServo()
{
    torvane::Servo servo = OpenLine().ServoAt(common_.id, common_.rate);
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
