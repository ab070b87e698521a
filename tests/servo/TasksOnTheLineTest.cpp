// The servo tasks against the virtual servo on a pty: opening a line by
// name, finding a servo from what is known of it, changing an ID only where
// one servo would take it, and what the port survey tells of a port.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "ServoReplies.h"
#include "SimLine.h"
#include "servo/PortSurvey.h"
#include "servo/tasks/IdChange.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::servo {
namespace {

using namespace std::chrono_literals;
using testing::OnTheLine;
using testing::ServoAt;

// A fixed wait per exchange keeps a busy test machine from hiding a servo.
const LineRules kRules = LineRules::Fast(50ms);

// Reads the name the kernel keeps for this process; getline drops the trailing newline. The
// fixture's port is held by the test process itself, so this is the holder's name that the busy
// messages must carry.
std::string OwnCommand()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST_F(OnTheLine, AServoIsFoundFromWhatIsKnownOfIt)
{
    // A single servo, so a search that names neither ID nor rate can still settle on it.
    Start({ServoAt(3, 625000)}, kRules);
    struct Case {
        const char* name;
        ServoQuery query;
        Status status;
        ServoAddress found;
        std::string problem;
    };
    // A failed search leaves the address at {0, 0}, and its problem tells what was tried: with
    // only an ID known, the three rates it was asked at; with only a rate known, the ID read at
    // that rate.
    const Case cases[] = {
            {"nothing known", {}, Status::Ok, {3, 625000}, ""},
            {"the ID", {3, std::nullopt}, Status::Ok, {3, 625000}, ""},
            {"the rate", {std::nullopt, 625000}, Status::Ok, {3, 625000}, ""},
            {"an ID nobody has",
             {4, std::nullopt},
             Status::NoAnswer,
             {0, 0},
             "servo 4 did not answer at 115200, 625000 or 1250000 bit/s"},
            {"a rate nobody uses",
             {std::nullopt, 1250000},
             Status::NoAnswer,
             {0, 0},
             "no servo answered the ID read at 1250000 bit/s"},
    };
    for (const Case& c : cases) {
        const ServoSearch search = FindServo(Session(), c.query);
        EXPECT_EQ(search.status, c.status) << c.name;
        EXPECT_EQ(search.servo.id, c.found.id) << c.name;
        EXPECT_EQ(search.servo.bitRate, c.found.bitRate) << c.name;
        EXPECT_EQ(search.problem, c.problem) << c.name;
    }
    // Cleared so that the frame count below covers the next search alone. With both ID and rate
    // given there is nothing to find out: the address comes back as it was given and no frame goes
    // out, even though no servo here has ID 7.
    Line().ClearTrace();
    const ServoSearch given = FindServo(Session(), {7, 115200});
    EXPECT_TRUE(given.ok());
    EXPECT_EQ(given.servo.id, 7);
    EXPECT_EQ(Frames(), 0u);
}

TEST_F(OnTheLine, TwoServosAnsweringTheIdReadAtOnceAreNotTakenForOne)
{
    // Both servos share one rate, so both reply to the same ID read and their answers overlap.
    Start({ServoAt(1, 115200), ServoAt(2, 115200)}, kRules);
    const ServoSearch search = FindServo(Session(), {});
    EXPECT_EQ(search.status, Status::WrongAnswer);
    EXPECT_NE(search.problem.find("several servos on the line?"), std::string::npos) << search.problem;
    // Naming the ID gets round the clash: servo 2 is found with servo 1 still on the line.
    EXPECT_TRUE(FindServo(Session(), {2, std::nullopt}).ok());
}

TEST_F(OnTheLine, AnIdChangeGoesOutOnlyWhenOneServoAnswersAtItsRate)
{
    // Two servos share 115200 while the third is alone at 625000, so one line holds both the
    // refused and the allowed case.
    Start({ServoAt(1, 115200), ServoAt(2, 115200), ServoAt(3, 625000)}, kRules);
    const IdChange refused = ChangeServoId(Session(), {1, std::nullopt}, 9);
    EXPECT_EQ(refused.status, Status::WrongAnswer);
    EXPECT_EQ(refused.problem, "2 servos answer at 115200 bit/s (IDs 1, 2), and an ID write changes every one of "
                               "them: connect only the servo to change");
    EXPECT_FALSE(refused.written);
    // The refusal comes before the write: both servos at that rate keep their IDs.
    EXPECT_EQ(Line().Servo(0).id, 1);
    EXPECT_EQ(Line().Servo(1).id, 2);

    // Other servos on the line do not block this change, because they listen at another rate; only
    // servo 3 can take a write sent at 625000.
    const IdChange changed = ChangeServoId(Session(), {3, std::nullopt}, 9);
    ASSERT_TRUE(changed.ok()) << changed.problem;
    EXPECT_TRUE(changed.written);
    EXPECT_EQ(changed.previousId, 3);
    EXPECT_EQ(changed.bitRate, 625000);
    EXPECT_EQ(Line().Servo(2).id, 9);
    EXPECT_EQ(Line().Servo(0).id, 1);

    // The servo already has the ID asked for, which counts as success with nothing written.
    const IdChange again = ChangeServoId(Session(), {9, 625000}, 9);
    EXPECT_TRUE(again.ok());
    EXPECT_FALSE(again.written);
}

TEST_F(OnTheLine, ALineOpensByItsNameAndAPortThatCannotBeOpenedSaysWhy)
{
    Start({ServoAt(1, 115200)}, kRules);
    LineRequest request;
    request.port = Line().PortName();
    request.portMapDirectory = directory_.Path();
    request.timeout = 50ms;
    LineOpening busy = OpenLine(request);  // the fixture's port holds it
    EXPECT_EQ(busy.problem, LineProblem::OpenFailed);
    EXPECT_NE(busy.message.find("busy — held by " + OwnCommand()), std::string::npos) << busy.message;

    // The fixture has to let go of the port before the same request can succeed; from here on the
    // exchange runs over the session of the newly opened line.
    port_.Close();
    LineOpening opened = OpenLine(request);
    ASSERT_TRUE(opened.ok()) << opened.message;
    EXPECT_EQ(opened.line->PortName(), Line().PortName());
    EXPECT_TRUE(FindServo(opened.line->Session(), {1, std::nullopt}).ok());

    request.port = "COM999";
    // Same problem code as the busy port above, so only the message tells the two apart.
    const LineOpening missing = OpenLine(request);
    EXPECT_EQ(missing.problem, LineProblem::OpenFailed);
    EXPECT_NE(missing.message.find("no such port"), std::string::npos) << missing.message;
}

TEST_F(OnTheLine, TheSurveyTellsAPseudoTerminalAndWhoHoldsIt)
{
    Start({ServoAt(1, 115200)}, kRules);
    const PortReport held = DescribePort(Line().PortName(), Line().LinkPath().string());
    EXPECT_EQ(held.kind, PortKind::PseudoTerminal);
    EXPECT_EQ(held.link, Line().LinkPath().string());
    EXPECT_EQ(held.device, Line().DevicePath());
    EXPECT_EQ(held.access, PortAccess::Busy);
    EXPECT_EQ(held.problem, "busy — held by " + OwnCommand() + " (pid " + std::to_string(::getpid()) + ")");

    // With the holder gone, the same port turns from busy to usable and has no problem to report.
    port_.Close();
    const PortReport free = DescribePort(Line().PortName(), Line().LinkPath().string());
    EXPECT_EQ(free.access, PortAccess::Usable);
    EXPECT_EQ(free.problem, "");
    bool listed = false;
    for (const PortReport& report : SurveyPorts(directory_.Path()))
        listed = listed || report.name == Line().PortName();
    EXPECT_TRUE(listed);

    // A link path that does not exist is reported as missing, while an existing regular file is
    // reported as not being a serial port.
    const PortReport gone = DescribePort("COM5", (directory_.Path() / "nowhere").string());
    EXPECT_EQ(gone.access, PortAccess::Missing);
    const PortReport file = DescribePort("COM6", "/etc/passwd");
    EXPECT_EQ(file.access, PortAccess::NotSerial);
}

}  // namespace
}  // namespace torvane::servo
