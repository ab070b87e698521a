/*
 * Start builds the chain from the far end: the simulated line first, then the port opened under
 * the name that line reports, then the session over that port. TearDown takes it apart in reverse.
 * A test calls Start before Line, Session or Frames, since these dereference pointers that are
 * null until then.
 */
#pragma once
// The virtual servo on a real pseudo-terminal in a private port-map
// directory, with the core's POSIX port and a session on the host's end.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "servo/PosixPort.h"
#include "servo/RateTable.h"
#include "servo/session/ServoSession.h"
#include "sim/ServoLine.h"
#include "TempFolder.h"

namespace torvane::servo::testing {

using ::torvane::test::TempFolder;

inline sim::ServoConfig ServoAt(int id, int bitRate)
{
    sim::ServoConfig servo;
    servo.id = id;
    // The result is dereferenced untested, so bitRate must be one that RateCodeOf knows.
    servo.rateCode = *RateCodeOf(bitRate);
    return servo;
}

inline std::size_t CountTrace(const sim::ServoLine& line, sim::TraceKind kind)
{
    std::size_t count = 0;
    for (const auto& entry : line.Trace())
        count += entry.kind == kind ? 1 : 0;
    return count;
}

class OnTheLine : public ::testing::Test {
protected:
    // `dropEvery`: the line loses one answer in that many; `answerDelay`: the
    // servos' pause before they answer (sim::LineOptions).
    void Start(std::vector<sim::ServoConfig> servos, LineRules rules, bool wireDelay = false, std::size_t dropEvery = 0,
               std::chrono::microseconds answerDelay = sim::LineOptions{}.answerDelay)
    {
        sim::LineOptions options;
        options.portMapDirectory = directory_.Path();
        options.noWireDelay = !wireDelay;
        options.dropEvery = dropEvery;
        options.answerDelay = answerDelay;
        options.servos = std::move(servos);
        line_ = std::make_unique<sim::ServoLine>(options);
        // The name is looked up in the directory the line was given above, and exists only once
        // the line does. The port opens at 115200 whatever rates the servos have.
        const PosixPort::OpenResult opened = port_.Open(line_->PortName(), 115200, directory_.Path());
        if (!opened.ok())
            throw std::runtime_error(opened.message);
        // The pause callback counts and returns at once, so a session's pauses cost a test no
        // time.
        session_ =
                std::make_unique<session::ServoSession>(port_, rules, [this](std::chrono::milliseconds) { ++pauses_; });
    }

    void TearDown() override
    {
        session_.reset();
        port_.Close();
        line_.reset();
    }

    sim::ServoLine& Line() { return *line_; }
    session::ServoSession& Session() { return *session_; }
    std::size_t Frames() const { return CountTrace(*line_, sim::TraceKind::FrameIn); }

    // Declared first and so destroyed last, after the line that uses the folder.
    TempFolder directory_;
    std::unique_ptr<sim::ServoLine> line_;
    PosixPort port_;
    std::unique_ptr<session::ServoSession> session_;
    int pauses_ = 0;
};

}  // namespace torvane::servo::testing
