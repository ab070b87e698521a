/*
 * Turns a library error into the text a Python script shows. WordingOf first gets the remedy from
 * Remedy, which chooses by the error's hint, and then uses the same hint to decide how problem and
 * remedy are joined. Parameter names pass through PythonName, so the script reads the spelling it
 * can type.
 */
#include "Wording.h"

#include "Checks.h"
#include "files/NearestWords.h"

namespace torvane::python {
namespace {

// The remedy with the hint the script's user needs, or the hint alone.
std::string Remedy(const torvane::Error& error)
{
    // Some hints extend the library's remedy and others replace it, because the C++ advice does
    // not fit a script there.
    switch (error.hint()) {
    case Hint::ListServos:
        return error.remedy() + " (Line.scan() lists the servos)";
    case Hint::OpenAgain:
        return error.remedy() + " and open the line again";
    case Hint::ReadBack:
        return "read the servo back with get()";
    case Hint::ChooseServo:
        return "choose one with servo(id, rate=)";
    case Hint::ChoosePort:
        // The first usable port serves as the example; when none is usable the advice stays
        // general.
        for (const torvane::PortInfo& port : error.ports())
            if (port.access == torvane::PortAccess::Usable)
                return "name one, e.g. torvane.Line(\"" + port.name + "\")";
        return "name one";
    case Hint::NameDevice:
        return error.remedy() + ", or name a device: torvane.Line(\"/dev/ttyUSB0\")";
    case Hint::NameParameter: {
        std::string names;
        for (const std::string& name : error.parameterNames())
            names += (names.empty() ? "" : ", ") + PythonName(name);
        return "the parameters are " + names;
    }
    case Hint::UseFree:
        return "use free()";
    case Hint::AskToFree:
        return "ask for it with free=True";
    case Hint::CheckRobot:
        return error.remedy() + " (Robot.check() finds the joints)";
    case Hint::LinePort:
        return error.remedy() + ", or give the line another port for this run: ports={\"" + error.line() + "\": ...}";
    case Hint::None:
    case Hint::FixArgument:
        break;
    }
    return error.remedy();
}

// ": did you mean limit_high?" for the names nearest an unknown one; nothing when none is near.
std::string Suggestion(const torvane::Error& error)
{
    std::vector<std::string> names;
    for (const std::string& name : error.suggestions())
        names.push_back(PythonName(name));
    // Without a near name the message simply goes on with the parameter list.
    return names.empty() ? "" : ": did you mean " + files::Alternatives(names) + "?";
}

// A play's option as the keyword Line.play takes.
std::string KeywordOf(const std::string& argument) { return argument == "loops" ? "loop" : argument; }

}  // namespace

Wording WordingOf(const torvane::Error& error)
{
    // Computed once, since it is returned on its own and is also part of most messages.
    const std::string remedy = Remedy(error);
    switch (error.hint()) {
    case Hint::ChooseServo:
    case Hint::ChoosePort:
    case Hint::UseFree:
    case Hint::AskToFree:
        return {error.problem() + ": " + remedy, remedy};
    case Hint::NameParameter:
        return {error.problem() + Suggestion(error) + " (" + remedy + "); nothing was sent", remedy};
    // Names the keyword the script typed: argument "loops" with value 0 starts the message with
    // "loop=0: ". The remedy is left out of the text and only returned beside it.
    case Hint::FixArgument:
        return {KeywordOf(error.argument()) + "=" + error.value() + ": " + error.problem(), remedy};
    default:
        // The dash is added only when a remedy follows, so a message never ends in one.
        return {error.problem() + (remedy.empty() ? "" : " — " + remedy), remedy};
    }
}

}  // namespace torvane::python
