/*
 * Turns the fields of a failure into an exception. The table gives each kind its word and exit
 * status, Sentence composes the message from problem, remedy and hint, and ThrowError picks the
 * class to throw. The fields travel in the exception beside the finished message. A new kind needs
 * a row in the table and a case in ThrowError; a new hint needs a case in Sentence.
 */
#include "torvane/Error.hpp"

#include <array>
#include <utility>

#include "files/NearestWords.h"

namespace torvane {
namespace {

struct KindRow {
    ErrorKind kind;
    const char* name;
    int exitStatus;
};

// The one table of failure kinds: each kind's word and the status a program
// ends with. The servo's failures end with 1; what the user can put right
// (a choice, a file, a name, a value) with 2; the port or the line with 3.
constexpr std::array<KindRow, 7> kKinds{{
        {ErrorKind::NoAnswer, "no-answer", 1},
        {ErrorKind::Refused, "refused", 1},
        {ErrorKind::Ambiguous, "ambiguous", 2},
        {ErrorKind::PortError, "port-error", 3},
        {ErrorKind::FileError, "file-error", 2},
        {ErrorKind::UnknownParameter, "unknown-parameter", 2},
        {ErrorKind::InvalidValue, "invalid-value", 2},
}};

// A kind without a row falls back to the second one, Refused with status 1, so putting a row ahead
// of it changes the fallback.
const KindRow& RowOf(ErrorKind kind)
{
    for (const KindRow& row : kKinds)
        if (row.kind == kind)
            return row;
    return kKinds[1];
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

// ": did you mean stretch?"; nothing for no names.
std::string Suggestion(const std::vector<std::string>& names)
{
    return names.empty() ? "" : ": did you mean " + files::Alternatives(names) + "?";
}

// Does not test for an empty remedy as Hint::None does, so the hints that use it count on one
// being set.
std::string AfterRemedy(const ErrorFields& fields, const std::string& words) { return " — " + fields.remedy + words; }

// The message for a C++ program: the hint in its words, as Hint shows them.
std::string Sentence(const ErrorFields& fields)
{
    switch (fields.hint) {
    case Hint::None:
        return fields.problem + (fields.remedy.empty() ? "" : " — " + fields.remedy);
    case Hint::ListServos:
        return fields.problem + AfterRemedy(fields, " (Line::Scan() lists the servos)");
    case Hint::OpenAgain:
        return fields.problem + AfterRemedy(fields, " and open the line again");
    case Hint::ReadBack:
        return fields.problem + " — read the servo back";
    case Hint::ChooseServo:
        return fields.problem + ": choose one by its ID (and rate)";
    // Offers the first usable port as the example: with COM3 not usable and COM9 usable it ends in
    // torvane::Line("COM9"). With none usable it only says to name one.
    case Hint::ChoosePort:
        for (const PortInfo& port : fields.ports)
            if (port.access == PortAccess::Usable)
                return fields.problem + ": name one, e.g. torvane::Line(\"" + port.name + "\")";
        return fields.problem + ": name one";
    case Hint::NameDevice:
        return fields.problem + AfterRemedy(fields, ", or name a device: torvane::Line(\"/dev/ttyUSB0\")");
    case Hint::NameParameter:
        return fields.problem + Suggestion(fields.suggestions) + " (the parameters are " +
               Joined(fields.parameterNames) + "); nothing was sent";
    case Hint::UseFree:
        return fields.problem + ": use Free()";
    // The one hint whose message does not start with the problem: argument "hz" and value "0" give
    // ".hz = 0: " and then the problem.
    case Hint::FixArgument:
        return "." + fields.argument + " = " + fields.value + ": " + fields.problem;
    case Hint::AskToFree:
        return fields.problem + ": ask for it with {.free = true}";
    case Hint::CheckRobot:
        return fields.problem + AfterRemedy(fields, " (Robot::Check() finds the joints)");
    case Hint::LinePort:
        return fields.problem + AfterRemedy(fields, ", or give the line another port for this run: {.ports = {{\"" +
                                                            fields.line + "\", ...}}}");
    }
    return fields.problem;
}

}  // namespace

const char* KindName(ErrorKind kind) { return RowOf(kind).name; }

int ExitStatusOf(ErrorKind kind) { return RowOf(kind).exitStatus; }

// The base class is initialised before fields_, so Sentence still reads whole fields before they
// are moved away.
Error::Error(ErrorFields fields) : std::runtime_error(Sentence(fields)), fields_(std::move(fields)) {}

// Throws the class that matches the kind, so a caller can catch one sort of failure by type. A
// kind outside the enumeration still throws, as a plain Error, so the function never returns.
void ThrowError(ErrorFields fields)
{
    switch (fields.kind) {
    case ErrorKind::NoAnswer:
        throw NoAnswer(std::move(fields));
    case ErrorKind::Refused:
        throw Refused(std::move(fields));
    case ErrorKind::Ambiguous:
        throw Ambiguous(std::move(fields));
    case ErrorKind::PortError:
        throw PortError(std::move(fields));
    case ErrorKind::FileError:
        throw FileError(std::move(fields));
    case ErrorKind::UnknownParameter:
        throw UnknownParameter(std::move(fields));
    case ErrorKind::InvalidValue:
        throw InvalidValue(std::move(fields));
    }
    throw Error(std::move(fields));
}

}  // namespace torvane
