/*
 * Turns failures into exceptions and, later, exceptions into the words the user reads. Fail and
 * FailUsage throw a torvane::Error carrying its problem and remedy as separate fields, while
 * FailStopped throws a StoppedBySignal, which takes no part in that wording. MessageOf works on an
 * error already caught: WithDevice first puts the device beside the port, then Worded adds the
 * advice its hint calls for. Warn is the one path that prints and returns.
 */
#include "Failure.h"

#include <cstdio>

#include "files/NearestWords.h"
#include "files/PrintableText.h"
#include "torvane/Line.hpp"

namespace torvane::cli {
namespace {

// The longest argument a message quotes whole.
constexpr std::size_t kLongestQuoted = 80;

std::string Joined(const std::vector<std::string>& names)
{
    // The separator goes before each name but the first, so {"a", "b"} gives "a, b" and an empty
    // list gives an empty string.
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// "PORT: ..." or "PORT does not ...": the port's device put beside its name.
std::string WithDevice(const Error& error, const Line* line)
{
    const std::string& problem = error.problem();
    const std::string& port = error.port();
    // The name must be followed by ':' or ' ', so that COM1 is not taken for the start of "COM10:
    // busy". The size test comes first and keeps the index within the string.
    const bool named = !port.empty() && problem.rfind(port, 0) == 0 && problem.size() > port.size() &&
                       (problem[port.size()] == ':' || problem[port.size()] == ' ');
    // The device is added only when the error concerns the port of this very line and the device's
    // name tells something new; a port given as its device path would otherwise appear twice.
    if (error.kind() != ErrorKind::PortError || !line || line->port() != port || !named || line->device().empty() ||
        line->device() == port)
        return problem;
    // With port COM9 on /dev/pts/3, "COM9: the port is gone" becomes "COM9 (/dev/pts/3): the port
    // is gone".
    return port + " (" + line->device() + ")" + problem.substr(port.size());
}

// The problem with the hint in this program's words, as Hint in
// torvane/Error.hpp lists them.
std::string Worded(const Error& error, const std::string& problem)
{
    // There is no default case: a hint without a case of its own reaches the last return and shows
    // the problem without advice.
    switch (error.hint()) {
    case Hint::None:
        return problem + (error.remedy().empty() ? "" : " — " + error.remedy());
    case Hint::ListServos:
        return problem + " — " + error.remedy() + " (torvane scan lists the servos)";
    case Hint::OpenAgain:
        return problem + " — " + error.remedy() + " and run the command again";
    case Hint::ReadBack:
        return problem + " — read the servo back with torvane get";
    case Hint::ChooseServo:
        return problem + ": choose one with --id (and --rate)";
    // Takes the first usable port as the example. When the error lists none, the advice stays
    // general rather than naming a port that would fail as well.
    case Hint::ChoosePort:
        for (const PortInfo& port : error.ports())
            if (port.access == PortAccess::Usable)
                return problem + ": choose one with --port, e.g. --port " + port.name;
        return problem + ": choose one with --port";
    case Hint::NameDevice:
        return problem + " — " + error.remedy() + ", or name a device with --port";
    case Hint::NameParameter:
        return problem +
               (error.suggestions().empty() ? "" : ": did you mean " + files::Alternatives(error.suggestions()) + "?") +
               " (the parameters are " + Joined(error.parameterNames()) + "); nothing was sent";
    case Hint::UseFree:
        return problem + ": use torvane free";
    // The library's argument name is not quite the option's: "loops" is typed as --loop, so a
    // value of 0 reads "--loop 0: ...". Other names are used unchanged.
    case Hint::FixArgument:
        return "--" + (error.argument() == "loops" ? std::string("loop") : error.argument()) + " " + error.value() +
               ": " + problem;
    case Hint::AskToFree:
        return problem + ": confirm with --yes (the servos go free; a loaded joint sags)";
    case Hint::CheckRobot:
        return problem + " — " + error.remedy() + " (torvane robot check finds the joints)";
    case Hint::LinePort:
        return problem + " — " + error.remedy() + ", or give the line another port for this run: --line " +
               error.line() + "=PORT";
    }
    return problem;
}

}  // namespace

void FailUsage(const std::string& problem) { Fail(ErrorKind::InvalidValue, "invalid-value", problem); }

void Fail(ErrorKind kind, const std::string& status, const std::string& problem, const std::string& remedy)
{
    ThrowError({.kind = kind, .status = status, .problem = problem, .remedy = remedy});
}

void FailStopped() { throw StoppedBySignal(kStoppedWords); }

std::string MessageOf(const Error& error, const Line* line) { return Worded(error, WithDevice(error, line)); }

std::string Shown(std::string_view argument) { return files::Excerpt(argument, kLongestQuoted); }

void Warn(const std::string& message)
{
    // The message is passed as an argument to a fixed format, so a percent sign in a file or port
    // name prints as itself.
    std::fprintf(stderr, "torvane: warning: %s\n", files::Printable(message).c_str());
}

}  // namespace torvane::cli
