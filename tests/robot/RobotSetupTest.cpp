// Setting a robot up from factory servos on virtual lines: the person's part
// played by a script that plugs the servo each prompt asks for, and the
// virtual servos' traces showing which ID and rate writes reached the line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RobotSims.h"
#include "robot/RobotSetup.h"
#include "servo/RateTable.h"

namespace torvane::robot {
namespace {

using test::ServoAt;

const std::string& kFourJoints = ::torvane::test::kFourJointRobotFile;

// Both joints at the rate factory servos leave the factory with.
const std::string kAtFactoryRate = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 115200}
joints:
  left_knee:  {line: legs, id: 1}
  right_knee: {line: legs, id: 4}
)";

sim::ServoConfig Unplugged(sim::ServoConfig servo = {})
{
    servo.plugged = false;
    return servo;
}

// The person: a line for each prompt, and what the script does at it.
class Person : public Conversation {
public:
    std::function<Reply(const std::string& prompt)> atPrompt = [](const std::string&) { return Reply::Enter; };
    std::vector<std::string> told;
    std::vector<std::string> prompts;

    void Tell(const std::string& line) override { told.push_back(line); }
    Reply AwaitEnter(const std::string& prompt) override
    {
        prompts.push_back(prompt);
        // A set-up that keeps asking would hang the test.
        return prompts.size() > 12 ? Reply::InputEnded : atPrompt(prompt);
    }

    bool WasTold(const std::string& part) const
    {
        for (const std::string& line : told)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// The joint a "Connect the servo for X ..." prompt names.
std::string JointAsked(const std::string& prompt)
{
    const std::string head = "Connect the servo for ";
    if (prompt.rfind(head, 0) != 0)
        return "";
    return prompt.substr(head.size(), prompt.find(' ', head.size()) - head.size());
}

// The ID and rate writes that reached a line, with the rate they were sent at.
std::vector<std::string> AddressWrites(const sim::ServoLine& line)
{
    std::vector<std::string> writes;
    for (const sim::TraceEntry& entry : line.Trace())
        if (entry.kind == sim::TraceKind::FrameIn &&
            (entry.meaning.rfind("ID write", 0) == 0 || entry.meaning.rfind("write block", 0) == 0))
            writes.push_back(std::to_string(entry.bitRate) + ": " + entry.meaning);
    return writes;
}

class RobotSetup : public test::RobotOnSims {
protected:
    // A set-up makes hundreds of exchanges, and a single answer missed on a
    // busy machine would end it: each gets a wider window.
    RobotLines OpenOnSims(const Robot& robot)
    {
        LinesOpening opening = OpenRobotLines(robot.file, {OnSims(), Ports(), std::chrono::milliseconds(100)});
        if (!opening.ok())
            throw std::runtime_error(opening.message);
        return std::move(*opening.lines);
    }

    // On line legs: plugs in its second servo at the first prompt, and takes
    // the first off once the new servo is asked for alone.
    void PlugInTheNewServoAndLeaveItAloneWhenAsked(Person& person)
    {
        person.atPrompt = [this, &person](const std::string& prompt) {
            if (person.prompts.size() == 1)
                Sim("legs").PlugServoIn(1);
            else if (prompt.find(" alone ") != std::string::npos)
                Sim("legs").UnplugServo(0);
            return Reply::Enter;
        };
    }

    // Plugs in the servo a prompt asks for: the joint's entry of `servoOf`,
    // as (line, index).
    void PlugWhenAsked(Person& person, std::map<std::string, std::pair<std::string, std::size_t>> servoOf)
    {
        person.atPrompt = [this, servoOf](const std::string& prompt) {
            if (const auto servo = servoOf.find(JointAsked(prompt)); servo != servoOf.end())
                Sim(servo->second.first).PlugServoIn(servo->second.second);
            return Reply::Enter;
        };
    }

    static bool TraceHas(const sim::ServoLine& line, const std::string& meaning)
    {
        for (const sim::TraceEntry& entry : line.Trace())
            if (entry.kind == sim::TraceKind::FrameIn && entry.meaning == meaning)
                return true;
        return false;
    }

    void ExpectServo(const std::string& line, std::size_t index, int id, int bitRate)
    {
        const sim::ServoState servo = Sim(line).Servo(index);
        EXPECT_EQ(servo.id, id) << line << " servo " << index + 1;
        EXPECT_EQ(servo.rateCode, *servo::RateCodeOf(bitRate)) << line << " servo " << index + 1;
    }
};

TEST_F(RobotSetup, FourFactoryServosOnTwoLinesAreSetUpInOrderStoppedAfterTwoAndResumed)
{
    StartLine("legs", {Unplugged(), Unplugged()});
    StartLine("arms", {Unplugged(), Unplugged()});
    const Robot robot = Biped(kFourJoints);
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();
    const std::map<std::string, std::pair<std::string, std::size_t>> servoOf = {{"left_knee", {"legs", 0}},
                                                                                {"right_knee", {"legs", 1}},
                                                                                {"left_elbow", {"arms", 0}},
                                                                                {"right_elbow", {"arms", 1}}};
    Person first;
    PlugWhenAsked(first, servoOf);
    // Ctrl+C as soon as right_knee's ID write went out: the set-up still
    // writes its rate, then stops before the next joint.
    const tasks::StopRequest stop = [&] { return TraceHas(Sim("legs"), "ID write, new ID 4"); };
    const SetupReport stopped = SetUpRobot(robot, lines, first, {}, stop);
    EXPECT_EQ(stopped.end, SetupEnd::Stopped) << stopped.problem;
    EXPECT_EQ(stopped.joint, "left_elbow");
    EXPECT_EQ(stopped.placed, (std::vector<std::string>{"left_knee", "right_knee"}));
    EXPECT_TRUE(stopped.skipped.empty());
    EXPECT_EQ(first.prompts[0],
              "Connect the servo for left_knee to line legs (" + Sim("legs").PortName() + ") and press Enter");
    EXPECT_EQ(first.prompts.size(), 2u);
    // Each ID write at the factory rate while its servo was the only one there.
    EXPECT_EQ(AddressWrites(Sim("legs")),
              (std::vector<std::string>{"115200: ID write, new ID 3", "115200: write block ID 3",
                                        "115200: ID write, new ID 4", "115200: write block ID 4"}));
    EXPECT_TRUE(AddressWrites(Sim("arms")).empty());
    ExpectServo("legs", 0, 3, 1250000);
    ExpectServo("legs", 1, 4, 1250000);
    ExpectServo("arms", 0, 1, 115200);

    Person second;
    PlugWhenAsked(second, servoOf);
    ClearTraces();
    const SetupReport resumed = SetUpRobot(robot, lines, second);
    ASSERT_TRUE(resumed.ok()) << resumed.problem;
    EXPECT_EQ(resumed.skipped, (std::vector<std::string>{"left_knee", "right_knee"}));
    EXPECT_EQ(resumed.placed, (std::vector<std::string>{"left_elbow", "right_elbow"}));
    EXPECT_TRUE(second.WasTold("left_knee: in place, servo 3 at 1250000 bit/s on line legs"));
    EXPECT_TRUE(AddressWrites(Sim("legs")).empty());
    // left_elbow had its ID already: only its rate was written.
    EXPECT_EQ(AddressWrites(Sim("arms")),
              (std::vector<std::string>{"115200: write block ID 1", "115200: ID write, new ID 2",
                                        "115200: write block ID 2"}));
    ExpectServo("arms", 0, 1, 625000);
    ExpectServo("arms", 1, 2, 625000);

    // A third run finds every joint in place and asks for nothing.
    Person third;
    const SetupReport again = SetUpRobot(robot, lines, third);
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.skipped.size(), 4u);
    EXPECT_TRUE(third.prompts.empty());
}

TEST_F(RobotSetup, AStopOnceTheNewServoIsFoundEndsItBeforeTheIdWrite)
{
    StartLine("legs", {Unplugged(), Unplugged()});
    StartLine("arms", {Unplugged(), Unplugged()});
    const Robot robot = Biped(kFourJoints);
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();
    Person person;
    PlugWhenAsked(person, {{"left_knee", {"legs", 0}}});
    // Ctrl+C while the ID change checks the line again: it had found the servo in the survey.
    const tasks::StopRequest stop = [&] {
        std::size_t heard = 0;
        for (const sim::TraceEntry& entry : Sim("legs").Trace())
            heard += entry.kind == sim::TraceKind::FrameIn && entry.meaning == "read stretch ID 1" &&
                     entry.bitRate == 115200;
        return heard >= 2;
    };
    const SetupReport report = SetUpRobot(robot, lines, person, {}, stop);
    EXPECT_EQ(report.end, SetupEnd::Stopped);
    EXPECT_EQ(report.joint, "left_knee");
    EXPECT_TRUE(report.placed.empty());
    EXPECT_TRUE(AddressWrites(Sim("legs")).empty());
    ExpectServo("legs", 0, 1, 115200);
}

// A servo at left_knee's ID and the factory rate: the ID write went out, the
// rate write did not.
TEST_F(RobotSetup, ASetUpStoppedBetweenTheIdAndTheRateWriteIsFinishedOnTheNextRun)
{
    StartLine("legs", {ServoAt(3, 115200), Unplugged()});
    StartLine("arms", {Unplugged(), Unplugged()});
    const Robot robot = Biped(kFourJoints);
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();

    Person ends;
    ends.atPrompt = [](const std::string&) { return Reply::InputEnded; };
    const SetupReport ended = SetUpRobot(robot, lines, ends, {{"left_knee"}});
    EXPECT_EQ(ended.end, SetupEnd::InputEnded);
    EXPECT_EQ(ended.joint, "left_knee");
    EXPECT_TRUE(ends.WasTold("servo 3 at 115200 bit/s on line legs (" + Sim("legs").PortName() +
                             ") has the ID of left_knee but not its rate"));
    EXPECT_TRUE(AddressWrites(Sim("legs")).empty());

    Person person;
    const SetupReport finished = SetUpRobot(robot, lines, person, {{"left_knee"}});
    ASSERT_TRUE(finished.ok()) << finished.problem;
    EXPECT_EQ(finished.placed, (std::vector<std::string>{"left_knee"}));
    EXPECT_EQ(person.prompts, (std::vector<std::string>{"Press Enter to give it 1250000 bit/s and finish left_knee"}));
    EXPECT_EQ(AddressWrites(Sim("legs")), (std::vector<std::string>{"115200: write block ID 3"}));
    ExpectServo("legs", 0, 3, 1250000);
}

TEST_F(RobotSetup, PlacedJointsAtTheNewServosRateMakeItAskForTheNewServoAlone)
{
    StartLine("legs", {ServoAt(3, 115200), Unplugged()});
    const Robot robot = Biped(R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 115200}
joints:
  left_knee:  {line: legs, id: 3}
  right_knee: {line: legs, id: 4}
)");
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();
    Person person;
    PlugInTheNewServoAndLeaveItAloneWhenAsked(person);
    const SetupReport report = SetUpRobot(robot, lines, person);
    ASSERT_TRUE(report.ok()) << report.problem;
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"left_knee"}));
    EXPECT_EQ(report.placed, (std::vector<std::string>{"right_knee"}));
    EXPECT_TRUE(person.WasTold("The ID write to the new servo 1 at 115200 bit/s would reach left_knee (servo 3 at "
                               "115200 bit/s) too"));
    ASSERT_EQ(person.prompts.size(), 2u);
    EXPECT_EQ(person.prompts[1], "Connect the servo for right_knee alone to line legs (" + Sim("legs").PortName() +
                                         "), no other servo on it, and press Enter");
    // The one ID write went out once left_knee's servo was off the line, and it kept its ID.
    EXPECT_EQ(AddressWrites(Sim("legs")), (std::vector<std::string>{"115200: ID write, new ID 4"}));
    ExpectServo("legs", 0, 3, 115200);
    ExpectServo("legs", 1, 4, 115200);
}

TEST_F(RobotSetup, ANewServoAtAPlacedJointsAddressIsTakenOnlyOnceItIsAloneOnTheLine)
{
    StartLine("legs", {ServoAt(1, 115200), Unplugged()});
    const Robot robot = Biped(kAtFactoryRate);
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();
    Person person;
    PlugInTheNewServoAndLeaveItAloneWhenAsked(person);
    const SetupReport report = SetUpRobot(robot, lines, person);
    ASSERT_TRUE(report.ok()) << report.problem;
    EXPECT_EQ(report.placed, (std::vector<std::string>{"right_knee"}));
    EXPECT_TRUE(person.WasTold("No servo but the placed joints answers on line legs (" + Sim("legs").PortName() +
                               ") (left_knee (servo 1 at 115200 bit/s)): a new servo at the ID and rate of one of "
                               "them cannot be told apart from it."));
    EXPECT_EQ(AddressWrites(Sim("legs")), (std::vector<std::string>{"115200: ID write, new ID 4"}));
    ExpectServo("legs", 0, 1, 115200);
    ExpectServo("legs", 1, 4, 115200);
}

TEST_F(RobotSetup, TwoNewServosConnectedAtOnceAreRefusedListingThem)
{
    StartLine("legs", {Unplugged(), Unplugged(ServoAt(5, 625000))});
    StartLine("arms", {Unplugged(), Unplugged()});
    const Robot robot = Biped(kFourJoints);
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();
    Person person;
    person.atPrompt = [&](const std::string&) {
        Sim("legs").PlugServoIn(0);
        Sim("legs").PlugServoIn(1);
        return Reply::Enter;
    };
    const SetupReport report = SetUpRobot(robot, lines, person);
    EXPECT_EQ(report.end, SetupEnd::Refused);
    EXPECT_EQ(report.joint, "left_knee");
    EXPECT_EQ(report.status, servo::Status::WrongAnswer);
    ASSERT_EQ(report.answering.size(), 2u);
    EXPECT_EQ(report.problem, "2 new servos answer on line legs (" + Sim("legs").PortName() +
                                      ") (1 @ 115200, 5 @ 625000): connect only the servo for left_knee; nothing "
                                      "was written");
    EXPECT_TRUE(AllActs().empty());
}

TEST_F(RobotSetup, InputEndingStopsItAsAFailureNamingTheJointItReached)
{
    StartLine("legs", {ServoAt(3, 1250000), Unplugged()});
    StartLine("arms", {Unplugged(), Unplugged()});
    const Robot robot = Biped(kFourJoints);
    RobotLines lines = OpenOnSims(robot);
    ClearTraces();
    Person person;
    person.atPrompt = [](const std::string&) { return Reply::InputEnded; };
    const SetupReport report = SetUpRobot(robot, lines, person);
    EXPECT_EQ(report.end, SetupEnd::InputEnded);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.joint, "right_knee");
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"left_knee"}));
    EXPECT_EQ(report.problem, "input ended before the servo for right_knee was connected; nothing was written to it");
    EXPECT_TRUE(AllActs().empty());

    Person unknown;
    const SetupReport refused = SetUpRobot(robot, lines, unknown, {{"tail"}});
    EXPECT_EQ(refused.end, SetupEnd::Refused);
    EXPECT_EQ(refused.status, servo::Status::InvalidValue);
    EXPECT_EQ(refused.problem,
              "the robot has no joint \"tail\" (its joints: left_knee, right_knee, left_elbow, right_elbow)");
}

}  // namespace
}  // namespace torvane::robot
