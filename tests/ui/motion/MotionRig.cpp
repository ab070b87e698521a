/*
 * Opens a real window on a simulated servo line and turns that line's trace into numbers a test
 * can compare. The line is built first because the window opens the port name it provides. The
 * readers then filter the trace by entry kind and frame shape, rescanning it from the start on
 * every call.
 */
#include "MotionRig.h"

namespace torvane::ui::test {

MotionRig::MotionRig(RigOptions options)
{
    sim::LineOptions lineOptions;
    lineOptions.portMapDirectory = sandbox_.PortMapDir();
    lineOptions.noWireDelay = !options.wireDelay;
    lineOptions.answerDelay = options.answerDelay;
    line_ = std::make_unique<sim::ServoLine>(lineOptions);

    form_ = sandbox_.MakeWindow();
    OpenPortByName(*form_, line_->PortName());
    // Item 0 is no ID, so ID 1 is item 2.
    form_->IdNumber->SetItemIndex(1 + line_->Servo(0).id);
    // Traffic from opening the port must not count towards a test's frames.
    line_->ClearTrace();
}

MotionRig::~MotionRig()
{
    // The window closes its port before the line goes away.
    form_.reset();
}

// The size test comes first so that an empty frame is never indexed. The mask drops the five ID
// bits: 0x81 passes, 0xE1 does not.
bool IsPositionFrame(const sim::Bytes& frame) { return frame.size() == 3 && (frame[0] & 0xE0) == 0x80; }

std::vector<int> MotionRig::SentTargets() const
{
    std::vector<int> targets;
    // The high byte weighs 128: bytes 58 and 76 give 58 * 128 + 76 = 7500.
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::FrameIn && IsPositionFrame(entry.bytes))
            targets.push_back(entry.bytes[1] * 128 + entry.bytes[2]);
    return targets;
}

std::vector<int> MotionRig::AnsweredPositions() const
{
    std::vector<int> positions;
    for (const sim::TraceEntry& entry : line_->Trace())
        if (entry.kind == sim::TraceKind::AnswerOut && IsPositionFrame(entry.bytes))
            positions.push_back(entry.bytes[1] * 128 + entry.bytes[2]);
    return positions;
}

std::size_t MotionRig::FramesReceived() const
{
    std::size_t count = 0;
    for (const sim::TraceEntry& entry : line_->Trace())
        count += entry.kind == sim::TraceKind::FrameIn;
    return count;
}

}  // namespace torvane::ui::test
