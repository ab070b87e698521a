#pragma once
// A motion played on a Line, for Line.play and Group.move: the checks first
// (InvalidValue for a target beyond a servo's limiters, the exchange's error
// for a servo that does not answer; nothing sent), then the play without the
// GIL, Ctrl+C asked between ticks. A servo that stops answering raises its
// error naming the frame; Ctrl+C raises KeyboardInterrupt, the servos
// holding their last targets. Either way the line remembers the last target
// sent to each servo.
// Called with the GIL held.
#include <memory>

#include "Line.h"
#include "servo/motion/Player.h"

namespace torvane::python {

servo::motion::PlayReport PlayOnLine(const std::shared_ptr<LineState>& state, const servo::motion::Motion& motion,
                                     const servo::motion::PlayOptions& options);

}  // namespace torvane::python
