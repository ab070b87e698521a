#pragma once
// One function per subcommand. Each checks its input before it opens a port,
// prints its results through Output and ends a failure by throwing
// CommandFailure (Failure.h); returning means done (exit status 0), unless it
// returns another status itself (an interrupted scan).
#include "Arguments.h"
#include "Output.h"

namespace torvane::cli {

int RunPorts(const Invocation& invocation, Output& output);
int RunScan(const Invocation& invocation, Output& output);
int RunId(const Invocation& invocation, Output& output);
int RunRate(const Invocation& invocation, Output& output);
int RunGet(const Invocation& invocation, Output& output);
int RunSet(const Invocation& invocation, Output& output);
int RunDump(const Invocation& invocation, Output& output);
int RunLoad(const Invocation& invocation, Output& output);
int RunOffset(const Invocation& invocation, Output& output);
int RunMove(const Invocation& invocation, Output& output);
bool IsGroupMove(const Invocation& invocation);
int RunGroupMove(const Invocation& invocation, Output& output);
int RunPose(const Invocation& invocation, Output& output);
int RunMotionRecord(const Invocation& invocation, Output& output);
// Returns 130 when stopped by Ctrl+C.
int RunMotionPlay(const Invocation& invocation, Output& output);
int RunMotionShow(const Invocation& invocation, Output& output);
int RunFree(const Invocation& invocation, Output& output);
int RunFollow(const Invocation& invocation, Output& output);
// Returns 1 when a check found a problem.
int RunDoctor(const Invocation& invocation, Output& output);

}  // namespace torvane::cli
