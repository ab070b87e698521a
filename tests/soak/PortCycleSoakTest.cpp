// 1,000 open/close cycles of the window's port against the virtual servo,
// each with one exchange on the line: afterwards the process holds exactly
// as many descriptors and threads as before, and every cycle worked.
#include <gtest/gtest.h>

#include <string>

#include "SoakSupport.h"
#include "sim/ServoLine.h"

namespace torvane::soak {
namespace {

constexpr int kCycles = 1000;
const std::string kIdRead("\xE0\x00\x00\x00", 4);

// Opens, reads the servo's ID (4 echo bytes + 1 answer), closes.
bool OneCycle(comm::TCommX& comm)
{
    comm.OpenPort();
    char reply[5] = {};
    const bool exchanged = comm.WriteString(kIdRead) && comm.Read(reply, 5) == 5 && (reply[4] & 0x1F) == 1;
    comm.ClosePort();
    return exchanged && !comm.IsOpen();
}

TEST(PortCycleSoak, ThousandOpenCloseCyclesLeakNoDescriptorOrThread)
{
    TempFolder directory;
    sim::LineOptions options;
    options.portMapDirectory = directory.Path();
    options.noWireDelay = true;
    sim::ServoLine line(options);
    comm::TCommX comm;
    SetUpLikeTheWindow(comm, directory.Path(), line.PortName(), 1000);

    // The first cycle may set up lazily created parts of the event loop.
    ASSERT_TRUE(OneCycle(comm));
    const std::size_t descriptorsBefore = OpenDescriptors();
    const std::size_t threadsBefore = Threads();

    int failedCycles = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        line.ClearTrace();
        if (!OneCycle(comm)) {
            ++failedCycles;
            std::string text;
            for (const sim::TraceEntry& entry : line.Trace())
                text += sim::Format(entry, entry.time) + "\n";
            ADD_FAILURE() << "cycle " << cycle << " failed; the line saw:\n" << text;
        }
    }

    EXPECT_EQ(failedCycles, 0);
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    EXPECT_EQ(Threads(), threadsBefore);
}

}  // namespace
}  // namespace torvane::soak
