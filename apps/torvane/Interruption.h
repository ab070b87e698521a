#pragma once
// Ctrl+C, SIGTERM and SIGHUP ask the running command to stop at its next
// safe point (between two exchanges), so an exchange that has begun ends and
// the port's settings are put back on the way out; a second one ends the
// program at once. SIGPIPE is ignored: a closed pipe shows as a failed write
// (Output.h).
// Call CatchInterruptions once at start, on the main thread.
namespace torvane::cli {

void CatchInterruptions();
bool Interrupted();

}  // namespace torvane::cli
