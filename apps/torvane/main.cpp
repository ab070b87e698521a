// torvane: the command line for servo lines. Parses the arguments, runs one
// subcommand and turns its outcome into the exit status; every failure ends
// as one line on stderr and, with --json, as {"error": ..., "status": ...}
// on stdout too, so a script reading stdout sees why its results stopped.
#include <cstdio>
#include <exception>

#include "Arguments.h"
#include "Commands.h"
#include "Failure.h"
#include "Interruption.h"
#include "Output.h"
#include "files/PrintableText.h"

namespace {

using namespace torvane::cli;

int Run(const Invocation& invocation, Output& output)
{
    switch (invocation.command) {
    case Command::Ports:
        return RunPorts(invocation, output);
    case Command::Scan:
        return RunScan(invocation, output);
    case Command::Id:
        return RunId(invocation, output);
    case Command::Rate:
        return RunRate(invocation, output);
    case Command::Get:
        return RunGet(invocation, output);
    case Command::Set:
        return RunSet(invocation, output);
    case Command::Dump:
        return RunDump(invocation, output);
    case Command::Load:
        return RunLoad(invocation, output);
    case Command::Offset:
        return RunOffset(invocation, output);
    case Command::Move:
        return RunMove(invocation, output);
    case Command::Free:
        return RunFree(invocation, output);
    case Command::Follow:
        return RunFollow(invocation, output);
    case Command::Doctor:
        return RunDoctor(invocation, output);
    case Command::Pose:
        return RunPose(invocation, output);
    case Command::MotionRecord:
        return RunMotionRecord(invocation, output);
    case Command::MotionPlay:
        return RunMotionPlay(invocation, output);
    case Command::MotionShow:
        return RunMotionShow(invocation, output);
    }
    return kUsage;
}

void ReportFailure(Output& output, const CommandFailure& failure)
{
    try {
        output.Result({{"error", failure.what()}, {"status", failure.ExitStatus()}}, "");
    } catch (const CommandFailure&) {
        // stdout itself failed; the line on stderr has said it all.
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const Parsed parsed = ParseArguments(argc, argv);
    if (!parsed.invocation)
        return parsed.exitStatus;
    CatchInterruptions();
    Output output(parsed.invocation->common.json);
    try {
        return Run(*parsed.invocation, output);
    } catch (const CommandFailure& failure) {
        std::fprintf(stderr, "torvane: %s\n", torvane::files::Printable(failure.what()).c_str());
        if (output.IsJson())
            ReportFailure(output, failure);
        return failure.ExitStatus();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "torvane: internal error: %s\n", torvane::files::Printable(error.what()).c_str());
        return kServoFailed;
    }
}
