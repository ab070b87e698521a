/*
 * Turns a failure kind into its word, its exit status and the exception class that callers catch.
 * One table holds word and status, and both lookups search it the same way, while the throwing
 * function picks the class by a switch of its own, so a new kind needs an entry in both places. An
 * exception carries its kind as data besides its class, and the constructor does not check that
 * the two agree.
 */
#include "torvane/Error.hpp"

#include <array>
#include <utility>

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

const KindRow& RowOf(ErrorKind kind)
{
    for (const KindRow& row : kKinds)
        if (row.kind == kind)
            return row;
    // A value outside the enum gets the Refused row, so it reads "refused" with exit status 1. The
    // index is fixed: Refused must stay second in the table.
    return kKinds[1];
}

}  // namespace

const char* KindName(ErrorKind kind) { return RowOf(kind).name; }

int ExitStatusOf(ErrorKind kind) { return RowOf(kind).exitStatus; }

Error::Error(ErrorKind kind, const std::string& message, std::string status, Concerning concerning, std::string remedy)
    : std::runtime_error(message),
      kind_(kind),
      status_(std::move(status)),
      concerning_(std::move(concerning)),
      remedy_(std::move(remedy))
{}

void ThrowError(ErrorKind kind, const std::string& message, std::string status, Concerning concerning,
                std::string remedy)
{
    // A catch clause matches the type in the throw expression, so each kind is thrown as its own
    // class.
    switch (kind) {
    case ErrorKind::NoAnswer:
        throw NoAnswer(kind, message, std::move(status), std::move(concerning), std::move(remedy));
    case ErrorKind::Refused:
        throw Refused(kind, message, std::move(status), std::move(concerning), std::move(remedy));
    case ErrorKind::Ambiguous:
        throw Ambiguous(kind, message, std::move(status), std::move(concerning), std::move(remedy));
    case ErrorKind::PortError:
        throw PortError(kind, message, std::move(status), std::move(concerning), std::move(remedy));
    case ErrorKind::FileError:
        throw FileError(kind, message, std::move(status), std::move(concerning), std::move(remedy));
    case ErrorKind::UnknownParameter:
        throw UnknownParameter(kind, message, std::move(status), std::move(concerning), std::move(remedy));
    case ErrorKind::InvalidValue:
        throw InvalidValue(kind, message, std::move(status), std::move(concerning), std::move(remedy));
    }
    // Reached only by a value outside the enum. It must still throw: the declaration is
    // [[noreturn]], and returning would be undefined behaviour.
    throw Error(kind, message, std::move(status), std::move(concerning), std::move(remedy));
}

}  // namespace torvane
