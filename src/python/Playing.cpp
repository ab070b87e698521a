/*
 * Plays a motion on a line in two stages, each with the GIL released around the line's work:
 * CheckMotionOnLine first, whose failure or refusal ends the call, then PlayMotion through an
 * output and a clock made for this one play. The stop request comes from a PythonSignals object
 * that lives until the report has been judged.
 */
#include "Playing.h"

#include "Errors.h"
#include "servo/motion/MotionLine.h"

namespace torvane::python {

servo::motion::PlayReport PlayOnLine(const std::shared_ptr<LineState>& state, const servo::motion::Motion& motion,
                                     const servo::motion::PlayOptions& options)
{
    const auto line = state->Use();
    const servo::motion::LineCheck check =
            WithoutGil([&] { return servo::motion::CheckMotionOnLine(line->Session(), motion); });
    if (check.failedId)
        RaiseExchangeFailure(state->port, servo::ServoAddress{*check.failedId, motion.rate}, check.status,
                             check.systemError);
    if (check.refusal)
        RaiseInvalidValue(*check.refusal + "; nothing was sent");
    PythonSignals signals;
    const servo::StopRequest stop = signals.Request();
    const servo::motion::PlayReport report = WithoutGil([&] {
        servo::motion::HeldLineOutput output(line->Session(), motion.rate);
        servo::motion::SteadyPlayClock clock;
        return servo::motion::PlayMotion(motion, output, clock, options, stop);
    });
    // Recorded before either raise below, so a stopped or failed play still updates the targets of
    // the servos in its report; other servos keep their entries.
    for (const auto& [id, target] : report.lastSent)
        state->lastTargets[id] = target;
    signals.RaiseIfStopped();
    if (report.end == servo::motion::PlayEnd::ServoFailed)
        RaiseExchangeFailure(state->port, servo::ServoAddress{report.failedId, motion.rate}, report.status,
                             report.systemError,
                             servo::Describe(report.status, report.systemError) + " during " +
                                     servo::motion::FrameNaming(motion, report.frame));
    return report;
}

}  // namespace torvane::python
