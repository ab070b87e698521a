// torvane: the command line for servo lines, on the public library. Parses
// the arguments, runs one command and turns its outcome into the exit
// status; every failure ends as one line on stderr and, with --json, as
// {"error": ..., "status": ...} on stdout too, so a script reading stdout
// sees why its results stopped.
#include <cstdio>
#include <exception>

#include "Context.h"
#include "Failure.h"
#include "Interruption.h"
#include "Parser.h"
#include "files/PrintableText.h"

namespace {

using namespace torvane::cli;

int Report(Context& context, const std::string& message, int exitStatus)
{
    std::fprintf(stderr, "torvane: %s\n", torvane::files::Printable(message).c_str());
    if (context.output().IsJson()) {
        try {
            context.output().Result({{"error", message}, {"status", exitStatus}}, "");
        } catch (const torvane::Error&) {
            // stdout itself failed; the line on stderr has said it all.
        }
    }
    return exitStatus;
}

// A usage error may quote an argument: cut to a line there.
bool IsUsage(torvane::ErrorKind kind)
{
    return kind == torvane::ErrorKind::InvalidValue || kind == torvane::ErrorKind::UnknownParameter;
}

}  // namespace

int main(int argc, char** argv)
{
    CommonOptions common;
    const Parsed parsed = ParseArguments(argc, argv, common);
    if (!parsed.run)
        return parsed.exitStatus;
    CatchInterruptions();
    Context context(common);
    try {
        return parsed.run(context);
    } catch (const torvane::Error& error) {
        const std::string message = MessageOf(error, context.line());
        return Report(context, IsUsage(error.kind()) ? WithArgumentsCut(message, argc, argv) : message,
                      torvane::ExitStatusOf(error.kind()));
    } catch (const StoppedBySignal& stopped) {
        return Report(context, stopped.what(), kInterrupted);
    } catch (const torvane::Stopped&) {
        return Report(context, kStoppedWords, kInterrupted);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "torvane: internal error: %s\n", torvane::files::Printable(error.what()).c_str());
        return 1;
    }
}
