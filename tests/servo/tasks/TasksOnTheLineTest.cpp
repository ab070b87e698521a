// The servo tasks against the virtual servo on a pty: opening a line by
// name, finding a servo from what is known of it, changing an ID only where
// one servo would take it, and what the port survey tells of a port.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FakeMachine.h"
#include "ServoReplies.h"
#include "SimLine.h"
#include "servo/PortSurvey.h"
#include "servo/tasks/IdChange.h"
#include "servo/tasks/LineOpening.h"
#include "servo/tasks/RateChange.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::tasks {

using servo::DescribePort;
using servo::LineRules;
using servo::PortAccess;
using servo::PortKind;
using servo::PortReport;
using servo::RatesOfUartClock;
using servo::Status;
using servo::SurveyPorts;
using session::ServoAddress;
using session::ServoSession;

namespace {

using namespace std::chrono_literals;
using servo::testing::OnTheLine;
using servo::testing::ServoAt;

// A fixed wait per exchange keeps a busy test machine from hiding a servo.
const LineRules kRules = LineRules::Fast(50ms);

// Gives the process name as the kernel keeps it, cut to 15 characters, so the expected "held by"
// texts hold whatever the test program is called.
std::string OwnCommand()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST_F(OnTheLine, AServoIsFoundFromWhatIsKnownOfIt)
{
    Start({ServoAt(3, 625000)}, kRules);
    struct Case {
        const char* name;
        ServoQuery query;
        Status status;
        ServoAddress found;
        std::string problem;
    };
    // A query is an ID and a rate, either of which may be left out. A search without an answer
    // reports the address {0, 0}, and its message names the rates it tried.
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
    Line().ClearTrace();
    // With both ID and rate given, the search takes them as they are and sends nothing. No servo 7
    // is on the line, so ok() here means that the address is complete, not that a servo answered.
    const ServoSearch given = FindServo(Session(), {7, 115200});
    EXPECT_TRUE(given.ok());
    EXPECT_EQ(given.servo.id, 7);
    EXPECT_EQ(Frames(), 0u);
}

TEST_F(OnTheLine, SeveralServosWhereOneWasMeantAreListedNotGuessed)
{
    struct Case {
        const char* name;
        std::vector<sim::ServoConfig> servos;
        ServoQuery query;
        std::string answering;
    };
    // An ID alone does not settle the address: in the last case the search has to go on to the
    // other rates after servo 3 answers at 115200.
    const Case cases[] = {
            {"three rates",
             {ServoAt(3, 115200), ServoAt(17, 625000), ServoAt(30, 1250000)},
             {},
             "3 @ 115200, 17 @ 625000, 30 @ 1250000"},
            // 3 AND 7 is 3: the ID read alone tells servo 3.
            {"ID answers that merge", {ServoAt(3, 625000), ServoAt(7, 625000)}, {}, "3 @ 625000, 7 @ 625000"},
            {"one ID at two rates",
             {ServoAt(3, 115200), ServoAt(3, 1250000)},
             {3, std::nullopt},
             "3 @ 115200, 3 @ 1250000"},
    };
    for (const Case& c : cases) {
        Start(c.servos, kRules);
        const ServoSearch search = FindServo(Session(), c.query);
        EXPECT_EQ(search.end, SearchEnd::SeveralServos) << c.name;
        EXPECT_EQ(ServoListText(search.answering), c.answering) << c.name;
        // Frees the fixture's port before the next case starts another line.
        port_.Close();
    }
}

TEST_F(OnTheLine, ASearchAskedToStopSendsNoFurtherFrame)
{
    Start({ServoAt(3, 1250000)}, kRules);
    // The two queries cover a search with nothing known and one for a given ID, and both must ask
    // before they send.
    for (const ServoQuery& query : {ServoQuery{}, ServoQuery{3, std::nullopt}}) {
        Line().ClearTrace();
        int asked = 0;
        // The first question gets false (1 > 1) and lets one frame out; the second gets true (2 >
        // 1) and ends the search.
        const ServoSearch search = FindServo(Session(), query, [&asked] { return ++asked > 1; });
        EXPECT_EQ(search.end, SearchEnd::Stopped);
        EXPECT_EQ(Frames(), 1u);
    }
}

TEST_F(OnTheLine, NoIdOrRateWriteMakesTwoServosOfOneId)
{
    // Servo(n) below counts in this order: 0 is ID 3 at 115200, 1 is ID 3 at 1250000 and 2 is ID 5
    // at 625000.
    Start({ServoAt(3, 115200), ServoAt(3, 1250000), ServoAt(5, 625000)}, kRules);
    // Nobody has ID 3 at 625000, so the clash shows only if the other rates are checked too. The
    // occupant reported is the one at 115200, though ID 3 is also in use at 1250000.
    const IdChange id = ChangeServoId(Session(), {5, 625000}, 3);
    EXPECT_EQ(id.status, Status::WrongAnswer);
    ASSERT_TRUE(id.occupant);
    EXPECT_EQ(ServoListText({*id.occupant}), "3 @ 115200");
    EXPECT_FALSE(id.written);

    const RateChange rate = ChangeServoRate(Session(), {3, 1250000}, 115200);
    ASSERT_TRUE(rate.occupant);
    EXPECT_EQ(ServoListText({*rate.occupant}), "3 @ 115200");
    EXPECT_FALSE(rate.probed());
    EXPECT_FALSE(rate.write.written);

    EXPECT_EQ(Line().Servo(2).id, 5);
    // Rate code 0 stands for 1250000 bit/s, so servo 1 has kept its rate.
    EXPECT_EQ(Line().Servo(1).rateCode, 0);
    // Servo 3 already runs at 1250000, but a target counts as taken only by the same ID, so servo
    // 5 may move there.
    const RateChange free = ChangeServoRate(Session(), {5, 625000}, 1250000);
    EXPECT_TRUE(free.probed());
    EXPECT_TRUE(free.write.written);
    EXPECT_EQ(Line().Servo(2).rateCode, 0);
}

TEST_F(OnTheLine, ARateChangeAskedToStopOnceItsProbeWentOutWritesNothing)
{
    Start({ServoAt(5, 625000)}, kRules);
    int asked = 0;
    // The callback lets the probe pass and says stop at the second question. The probe alone
    // leaves the servo's rate as it was.
    const RateChange change = ChangeServoRate(Session(), {5, 625000}, 1250000, [&asked] { return ++asked > 1; });
    EXPECT_EQ(asked, 2) << "asked before the probe and before the write";
    EXPECT_TRUE(change.stopped);
    EXPECT_FALSE(change.write.written);
    EXPECT_EQ(Line().Servo(0).rateCode, 1) << "still at 625000 bit/s";
}

TEST_F(OnTheLine, AServoSlowerThanTheWaitsAllowIsNeitherMissedNorGivenADuplicate)
{
    // Both servos answer 6 ms after the echo, more than the derived waits
    // allow on a line whose answers have shown nothing yet.
    Start({ServoAt(3, 115200), ServoAt(3, 625000)}, LineRules::Fast(), true, 0, 6ms);
    // The servo at 115200 answers after the derived wait has run out. If that were taken for
    // silence, the write would put two servos with ID 3 on one rate.
    const RateChange rate = ChangeServoRate(Session(), {3, 625000}, 115200);
    ASSERT_TRUE(rate.occupant);
    EXPECT_EQ(ServoListText({*rate.occupant}), "3 @ 115200");
    EXPECT_FALSE(rate.write.written);
    EXPECT_EQ(Line().Servo(1).rateCode, 1);  // still at 625000
    // The late answer is counted, not just dropped.
    EXPECT_GE(Session().Line().LateAnswers(), 1u);

    // The fixture's session has already met late answers, so a new session on the same port starts
    // without what that one has learned.
    ServoSession untaught(port_, LineRules::Fast());
    session::ScanRequest request;
    request.bitRates = {115200, 625000};
    const session::ScanReport scan = session::ScanLine(untaught, request);
    EXPECT_EQ(scan.status, Status::Ok);
    std::vector<ServoAddress> found;
    // Brings the scan's results into the address type that ServoListText prints.
    for (const session::FoundServo& servo : scan.found)
        found.push_back({servo.id, servo.bitRate});
    EXPECT_EQ(ServoListText(found), "3 @ 115200, 3 @ 625000");
    EXPECT_GE(untaught.Line().LateAnswers(), 1u);
}

// Servos answering 15 ms after the echo: later than any derived wait before
// the line has taught one, and later than its quiet gap. A write that counts
// on a silence waits kSilenceBeforeWrite, so neither change makes a duplicate.
TEST_F(OnTheLine, AWriteThatCountsOnASilenceWaitsOutASlowServo)
{
    Start({ServoAt(3, 115200), ServoAt(3, 625000), ServoAt(7, 625000)}, LineRules::Fast(), true, 0, 15ms);
    // ID 3 is already in use at 115200, so the silence this change hopes for must be waited out
    // for longer than 15 ms.
    const RateChange rate = ChangeServoRate(Session(), {3, 625000}, 115200);
    EXPECT_TRUE(rate.occupant) << rate.problem;
    EXPECT_FALSE(rate.write.written);

    // A new session again, so that the lateness met during the rate change can't help the ID
    // change.
    ServoSession untaught(port_, LineRules::Fast());
    // ID 9 is free; what forbids the write is servo 7 at the same rate, which would become 9 as
    // well.
    const IdChange id = ChangeServoId(untaught, {3, 625000}, 9);
    EXPECT_FALSE(id.written) << "servo 7 answers at 625000 too, and would take the ID write";
    EXPECT_EQ(id.status, Status::WrongAnswer) << id.problem;
    EXPECT_EQ(Line().Servo(1).id, 3);
    EXPECT_EQ(Line().Servo(2).id, 7);
}

TEST_F(OnTheLine, AnIdChangeGoesOutOnlyWhenOneServoAnswersAtItsRate)
{
    Start({ServoAt(1, 115200), ServoAt(2, 115200), ServoAt(3, 625000)}, kRules);
    // The rate is left out, so servo 1 is first searched for and found at 115200. Servo 2 answers
    // there too, which stops the write.
    const IdChange refused = ChangeServoId(Session(), {1, std::nullopt}, 9);
    EXPECT_EQ(refused.status, Status::WrongAnswer);
    EXPECT_EQ(refused.problem, "2 servos answer at 115200 bit/s (IDs 1, 2), and an ID write changes every one of "
                               "them: connect only the servo to change");
    EXPECT_FALSE(refused.written);
    // With neither ID nor rate given, the change fails in the search, before the question of who
    // shares a rate comes up.
    const IdChange unnamed = ChangeServoId(Session(), {}, 9);
    EXPECT_EQ(unnamed.problem, "several servos answer (1 @ 115200, 2 @ 115200, 3 @ 625000): name the one to change");
    EXPECT_FALSE(unnamed.written);
    EXPECT_EQ(Line().Servo(0).id, 1);
    EXPECT_EQ(Line().Servo(1).id, 2);

    // Servo 3 is alone at 625000. The two at 115200 do not hinder the change, as an ID write
    // reaches only servos at its own rate.
    const IdChange changed = ChangeServoId(Session(), {3, std::nullopt}, 9);
    ASSERT_TRUE(changed.ok()) << changed.problem;
    EXPECT_TRUE(changed.written);
    EXPECT_EQ(changed.previousId, 3);
    EXPECT_EQ(changed.bitRate, 625000);
    EXPECT_EQ(Line().Servo(2).id, 9);
    EXPECT_EQ(Line().Servo(0).id, 1);

    // The servo already has ID 9, so the change succeeds without a write; ok() and written have to
    // be read separately.
    const IdChange again = ChangeServoId(Session(), {9, 625000}, 9);
    EXPECT_TRUE(again.ok());
    EXPECT_FALSE(again.written);
}

TEST_F(OnTheLine, ALineOpensByItsNameAndAPortThatCannotBeOpenedSaysWhy)
{
    Start({ServoAt(1, 115200)}, kRules);
    LineRequest request;
    request.port = Line().PortName();
    // The port name is looked up in the fixture's own folder, where the virtual line is listed.
    request.portMapDirectory = directory_.Path();
    request.timeout = 50ms;
    LineOpening busy = OpenLine(request);  // the fixture's port holds it
    EXPECT_EQ(busy.problem, LineProblem::OpenFailed);
    EXPECT_NE(busy.message.find("busy — held by " + OwnCommand()), std::string::npos) << busy.message;

    // From here on nobody holds the port, so the same request must succeed.
    port_.Close();
    LineOpening opened = OpenLine(request);
    ASSERT_TRUE(opened.ok()) << opened.message;
    EXPECT_EQ(opened.line->PortName(), Line().PortName());
    EXPECT_TRUE(FindServo(opened.line->Session(), {1, std::nullopt}).ok());

    request.port = "COM999";
    const LineOpening missing = OpenLine(request);
    // A missing port gives the same problem value as a busy one, so the message alone tells them
    // apart.
    EXPECT_EQ(missing.problem, LineProblem::OpenFailed);
    EXPECT_NE(missing.message.find("no such port"), std::string::npos) << missing.message;
}

TEST_F(OnTheLine, TheSurveyTellsAPseudoTerminalAndWhoHoldsIt)
{
    Start({ServoAt(1, 115200)}, kRules);
    const PortReport held = DescribePort(Line().PortName(), Line().LinkPath().string());
    EXPECT_EQ(held.kind, PortKind::PseudoTerminal);
    // For a pseudo-terminal rates holds nothing, which differs from the empty list that a clock of
    // 0 gives.
    EXPECT_FALSE(held.rates);  // no clock to tell from
    EXPECT_EQ(held.link, Line().LinkPath().string());
    EXPECT_EQ(held.device, Line().DevicePath());
    EXPECT_EQ(held.access, PortAccess::Busy);
    // The holder is this very process, through the fixture's port, hence its own name and pid.
    EXPECT_EQ(held.problem, "busy — held by " + OwnCommand() + " (pid " + std::to_string(::getpid()) + ")");

    port_.Close();
    const PortReport free = DescribePort(Line().PortName(), Line().LinkPath().string());
    EXPECT_EQ(free.access, PortAccess::Usable);
    EXPECT_EQ(free.problem, "");
    bool listed = false;
    // Looks for our port by name, so it does not matter what else the survey lists.
    for (const PortReport& report : SurveyPorts(directory_.Path()))
        listed = listed || report.name == Line().PortName();
    EXPECT_TRUE(listed);

    const PortReport gone = DescribePort("COM5", (directory_.Path() / "nowhere").string());
    EXPECT_EQ(gone.access, PortAccess::Missing);
    // The path exists but is a regular file, so it is reported as not serial instead of missing.
    const PortReport file = DescribePort("COM6", "/etc/passwd");
    EXPECT_EQ(file.access, PortAccess::NotSerial);
}

TEST(PortSurvey, AUserTheSystemViewPlaysIsToldWhichPortsItMayOpen)
{
    servo::testing::TempFolder directory;
    sim::LineOptions options;
    options.portMapDirectory = directory.Path();
    options.portName = "COM1";
    // Both lines are listed in one folder; options is reused with just the name changed.
    const sim::ServoLine ownersOnly(options);
    options.portName = "COM42";
    const sim::ServoLine servoLine(options);
    // Alice is neither owner nor group member, so the last digit of the mode decides for her: 0
    // shuts her out of COM1 and 6 lets her read and write COM42.
    ASSERT_EQ(::chmod(ownersOnly.DevicePath().c_str(), 0600), 0);
    ASSERT_EQ(::chmod(servoLine.DevicePath().c_str(), 0666), 0);
    // Tests run as root, who may open anything: a system view plays alice,
    // who neither owns the devices nor is in their group.
    servo::testing::FakeMachine machine;
    // No login groups and no extra group entries, so alice has only her own group, which is not
    // that of the devices.
    machine.User("", "");
    std::vector<PortReport> survey;
    for (const PortReport& report : SurveyPorts(directory.Path(), nullptr, machine.Root()))
        if (report.name == "COM1" || report.name == "COM42")
            survey.push_back(report);
    ASSERT_EQ(survey.size(), 2u);
    // The indexes rely on the survey listing COM1 before COM42.
    EXPECT_EQ(survey[0].access, PortAccess::NotPermitted);
    EXPECT_EQ(survey[1].access, PortAccess::Usable) << survey[1].problem;
    EXPECT_EQ(SeveralPortsText(survey),
              "several ports (COM1: permission denied — only its owner may open it; COM42: can be opened)");
    // COM42 is the one port of the two that alice may open, so the choice is clear without asking.
    EXPECT_EQ(OpenablePort(survey), "COM42");

    // Without the played machine the survey judges by the real user, who owns the
    // pseudo-terminals, so mode 0600 is no obstacle.
    for (const PortReport& report : SurveyPorts(directory.Path())) {
        if (report.name == "COM1") {
            EXPECT_EQ(report.access, PortAccess::Usable) << "its owner (or root) may open it: " << report.problem;
        }
    }
}

TEST(PortSurvey, AUartsClockTellsWhichServoRatesItCanRun)
{
    // The expected rates agree with a top rate of a sixteenth of the clock: 16000000 / 16 =
    // 1000000 covers 625000 but not 1250000, while 20000000 / 16 is 1250000 exactly. A clock of 0
    // gives an empty list.
    const std::vector<std::pair<long, std::vector<int>>> cases{
            {1843200, {115200}},  // the classic PC serial port
            {16000000, {115200, 625000}},
            {20000000, {115200, 625000, 1250000}},
            {0, {}},
    };
    for (const auto& [clock, rates] : cases)
        EXPECT_EQ(RatesOfUartClock(clock), rates) << clock << " Hz";
}

TEST(PortSurvey, ABuiltInUartOfThisMachineShowsItsRates)
{
    if (!std::filesystem::exists("/sys/class/tty/ttyS0/uartclk") || !std::filesystem::exists("/dev/ttyS0"))
        GTEST_SKIP() << "this machine has no built-in UART ttyS0";
    // The expected rates are worked out from the clock sysfs reports, as they differ between
    // machines.
    long clock = 0;
    std::ifstream("/sys/class/tty/ttyS0/uartclk") >> clock;
    const PortReport uart = DescribePort("COM1", "/dev/ttyS0");
    EXPECT_EQ(uart.kind, PortKind::Uart);
    EXPECT_EQ(uart.rates, RatesOfUartClock(clock));
}

}  // namespace
}  // namespace torvane::tasks
