// torvane robot setup and robot calibrate driven as a script drives them:
// each prompt on stderr answered on standard input, factory servos plugged in
// and free shafts turned by the virtual lines as the prompts ask.
#include <csignal>
#include <thread>

#include "RobotCli.h"
#include "sim/ShaftPath.h"

namespace torvane::cli::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string& kFourJoints = test::kFourJointRobotFile;

// The servos made here share ID 1 at 115200, so two of them connected to one line would answer
// together. They start unplugged and are connected one at a time.
sim::ServoConfig Factory()
{
    sim::ServoConfig servo = Servo(1, 115200);
    servo.plugged = false;
    return servo;
}

// line -> the servos of its joints, in the file's order.
const std::vector<std::pair<std::string, std::size_t>> kSlots = {{"legs", 0}, {"legs", 1}, {"arms", 0}, {"arms", 1}};
// Runs parallel to kSlots: index i names the joint whose servo sits in slot i, so the two lists
// must be changed together.
const std::vector<std::string> kJoints = {"left_knee", "right_knee", "left_elbow", "right_elbow"};

// Setup is run as a child process with a pipe for its input. The test waits for a prompt on
// stderr, changes the virtual line as a person would, and then types Enter. Waiting first keeps
// the two in step.
class RobotSetup : public RobotCli {
protected:
    void StartFactoryServos()
    {
        StartBiped({Factory(), Factory()}, {Factory(), Factory()});
        // Has to be set before StartSetup, which copies the timeout into the arguments when it
        // builds them.
        timeoutMs_ = "100";
    }

    TorvaneProcess StartSetup(std::vector<std::string> args = {})
    {
        // Writes biped.yaml on each call, so a resumed run gets the same robot file and can tell
        // the finished joints only from the servos themselves.
        std::vector<std::string> all{"robot", "setup", RobotFile(kFourJoints)};
        all.insert(all.end(), args.begin(), args.end());
        return TorvaneProcess(With(all), {.inputPipe = true});
    }

    // The person: at the prompt for joint `index`, its servo plugged in and Enter.
    void Connect(TorvaneProcess& setup, std::size_t index)
    {
        // Plugging in before the prompt could put two servos with the factory ID on one line. The
        // ASSERT leaves this helper only; the test calling it goes on.
        ASSERT_TRUE(setup.WaitForErr("Connect the servo for " + kJoints[index])) << setup.ErrSoFar();
        Sim(kSlots[index].first).PlugServoIn(kSlots[index].second);
        setup.Type("\n");
    }

    void ExpectPlaced(std::size_t index, int id, int rateCode)
    {
        // Looks at the virtual servo's own state, so a placement that was reported but never
        // written is noticed.
        const sim::ServoState servo = Sim(kSlots[index].first).Servo(kSlots[index].second);
        EXPECT_EQ(servo.id, id) << kJoints[index];
        EXPECT_EQ(servo.rateCode, rateCode) << kJoints[index];
    }
};

TEST_F(RobotSetup, FourFactoryServosOnTwoLinesStoppedAfterTwoJointsAndResumed)
{
    // The inner block ends the first process before the second starts, so the two never hold the
    // lines at once.
    StartFactoryServos();
    {
        TorvaneProcess setup = StartSetup();
        Connect(setup, 0);
        Connect(setup, 1);
        // The third prompt shows that the second joint is finished, so the interrupt falls between
        // two joints and not into a write.
        ASSERT_TRUE(setup.WaitForErr("Connect the servo for left_elbow")) << setup.ErrSoFar();
        setup.Signal(SIGINT);
        const Finished stopped = setup.Finish();
        // 128 plus SIGINT's number 2, the usual shell status for an interrupted program.
        EXPECT_EQ(stopped.status, 130) << stopped.err;
    }
    ExpectPlaced(0, 3, 0);
    ExpectPlaced(1, 4, 0);
    ExpectPlaced(2, 1, 10);  // still as it left the factory, unplugged
    ExpectPlaced(3, 1, 10);

    TorvaneProcess resumed = StartSetup({"--json"});
    // Goes straight to index 2. If setup asked for a finished joint again, the wait for left_elbow
    // would fail.
    Connect(resumed, 2);
    Connect(resumed, 3);
    const Finished done = resumed.Finish();
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_FALSE(Contains(done.err, "Connect the servo for left_knee")) << done.err;
    const json summary = JsonLines(done.out).back();
    EXPECT_EQ(summary["placed"], json::parse(R"(["left_elbow", "right_elbow"])"));
    // The joints finished before the interrupt are reported as skipped, not as placed once more.
    EXPECT_EQ(summary["skipped"], json::parse(R"(["left_knee", "right_knee"])"));
    // left_elbow keeps the factory ID 1 and changes only its rate code, from 10 to 1. That is
    // enough to tell it from right_elbow's servo, which arrives on the same line with ID 1 at the
    // factory rate.
    ExpectPlaced(2, 1, 1);
    ExpectPlaced(3, 2, 1);
    // An independent check of the finished robot, with status 0 only if the servos are where the
    // file wants them.
    EXPECT_EQ(RunRobot({"robot", "check", Path("biped.yaml")}).status, 0);
}

TEST_F(RobotSetup, InputEndingStopsWithStatusOneNamingTheJointReached)
{
    StartFactoryServos();
    // The joints are narrowed to two, so right_knee is the first prompt and the joint that the
    // final message must name.
    TorvaneProcess setup = StartSetup({"--joints", "right_knee,left_elbow"});
    ASSERT_TRUE(setup.WaitForErr("Connect the servo for right_knee")) << setup.ErrSoFar();
    // Closes the input while the prompt waits for Enter. This counts as a failure with status 1,
    // not as an interrupt with 130.
    setup.EndInput();
    const Finished ended = setup.Finish();
    EXPECT_EQ(ended.status, 1) << ended.err;
    // Searches the last message only. The prompt has already put right_knee on stderr, so
    // searching the whole text would prove nothing.
    EXPECT_TRUE(Contains(ended.err.substr(ended.err.rfind("torvane: ")), "right_knee")) << ended.err;
    EXPECT_TRUE(NothingActed());
}

// Two joints on two lines for the calibration by hand.
const std::string kTwoJoints = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 1250000}
  arms: {port: COM5, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3}
  left_elbow: {line: arms, id: 1}
)";

// The servos are already placed here, and the test plays the hand that turns them. A shaft can be
// turned only while its servo is free, so each turn has to come after the prompt that follows the
// freeing.
class RobotCalibrate : public RobotCli {
protected:
    void SetUp() override
    {
        StartBiped({RobotServo(3, kLegs)}, {RobotServo(1, kArms)});
        RobotFile(kTwoJoints);
    }

    TorvaneProcess StartCalibrate(std::vector<std::string> args = {})
    {
        std::vector<std::string> all{"robot", "calibrate", Path("biped.yaml").string(), "--json"};
        all.insert(all.end(), args.begin(), args.end());
        return TorvaneProcess(With(all), {.inputPipe = true});
    }

    // The hand on a servo's free shaft, as a path of (ms, position) points.
    void Turn(const std::string& line, const std::vector<sim::PathPoint>& points)
    {
        // The 0 is the line's first servo, the single one each line has in this fixture.
        ASSERT_TRUE(Sim(line).SetShaftPath(0, sim::ShaftPath(points))) << line << ": its shaft is not free";
    }

    // Enter once the servos are free, the zero pose held at the zeros given.
    void PoseZero(TorvaneProcess& calibrate, int kneeZero, int elbowZero)
    {
        // The first Enter lets the servos go, and the second prompt shows that this has happened.
        // Both shafts are turned even when one joint is calibrated, so in later runs the other
        // servo must still be free from the run before.
        ASSERT_TRUE(calibrate.WaitForErr("press Enter")) << calibrate.ErrSoFar();
        calibrate.Type("\n");
        ASSERT_TRUE(calibrate.WaitForErr("zero pose")) << calibrate.ErrSoFar();
        Turn("legs", {{0ms, kneeZero}});
        Turn("arms", {{0ms, elbowZero}});
        calibrate.Type("\n");
    }

    // The JSON line of the calibration's end.
    static json Summary(const Finished& run)
    {
        // Takes the line with a "recorded" key, whatever its place in the output. Null if the run
        // ended before writing one.
        for (const json& line : JsonLines(run.out))
            if (line.contains("recorded"))
                return line;
        return {};
    }
    static json Recorded(const Finished& run, const std::string& joint)
    {
        // The rows printed while the range grows carry the joint's name as well, so the "zero" key
        // is what picks out the final result.
        for (const json& line : JsonLines(run.out))
            if (line.value("joint", "") == joint && line.contains("zero"))
                return line;
        return {};
    }
    // Reads the file afresh on each call, so copies taken before and after a run can be compared.
    // A missing or broken file makes the parser throw.
    json CalibrationFile() const { return json::parse(std::ifstream(Path("biped.calibration.json"))); }
};

TEST_F(RobotCalibrate, ZeroAndRangeRecordedFromTheShaftsPathsIntoTheCalibrationFile)
{
    TorvaneProcess calibrate = StartCalibrate();
    PoseZero(calibrate, 7800, 7400);
    // The sweep may begin only after this prompt; turned earlier, the shafts could pass their low
    // ends before the range is being followed.
    ASSERT_TRUE(calibrate.WaitForErr("Move each joint through its whole range")) << calibrate.ErrSoFar();
    // Each shaft rests at its low end from 150 to 400 ms, so slow polling still sees it, and then
    // moves to its high end.
    Turn("legs", {{0ms, 7800}, {150ms, 6000}, {400ms, 6000}, {550ms, 9500}});
    Turn("arms", {{0ms, 7400}, {150ms, 5000}, {400ms, 5000}, {550ms, 10000}});
    // The range lines come as the ranges grow: Enter once both reached their ends.
    for (bool knee = false, elbow = false; !(knee && elbow);) {
        // A row speaks of one joint, so each flag keeps its value once set. The slack of 10 units
        // allows for a reading just short of the end. If the output stops, the ASSERT ends the
        // loop.
        const auto line = calibrate.ReadLine();
        ASSERT_TRUE(line) << calibrate.ErrSoFar();
        const json row = json::parse(*line);
        knee = knee || (row["joint"] == "left_knee" && row["low"] <= 6010 && row["high"] >= 9490);
        elbow = elbow || (row["joint"] == "left_elbow" && row["low"] <= 5010 && row["high"] >= 9990);
    }
    calibrate.Type("\n");
    const Finished done = calibrate.Finish();
    ASSERT_EQ(done.status, 0) << done.err;
    const json knee = Recorded(done, "left_knee");
    EXPECT_NEAR(knee["zero"].get<int>(), 7800, 15);
    EXPECT_NEAR(knee["low"].get<int>(), 6000, 15);
    EXPECT_NEAR(knee["high"].get<int>(), 9500, 15);
    EXPECT_NEAR(Recorded(done, "left_elbow")["zero"].get<int>(), 7400, 15);
    const json file = CalibrationFile();
    // Compared exactly, because the file must hold the same number as the report. Only the
    // comparison with the shaft's path needs a tolerance.
    EXPECT_EQ(file["joints"]["left_knee"]["zero"], knee["zero"]);
    EXPECT_EQ(file["joints"]["left_knee"]["robot"], "biped");
    EXPECT_EQ(file["joints"]["left_elbow"]["line"], "arms");
    EXPECT_EQ(Summary(done)["freed"], json::parse(R"(["left_knee", "left_elbow"])"));

    // Again for one joint, zero only: the other entry kept; a zero outside
    // the joint's recorded range refused, the file as it was.
    TorvaneProcess again = StartCalibrate({"--joints", "left_elbow", "--zero-only"});
    // The new zero 7600 lies inside left_elbow's recorded range of about 5000 to 10000, so it is
    // accepted without a new sweep.
    PoseZero(again, 7800, 7600);
    const Finished zeroOnly = again.Finish();
    ASSERT_EQ(zeroOnly.status, 0) << zeroOnly.err;
    const json both = CalibrationFile();
    EXPECT_EQ(both["joints"]["left_knee"], file["joints"]["left_knee"]);
    EXPECT_NEAR(both["joints"]["left_elbow"]["zero"].get<int>(), 7600, 15);
    // With --zero-only the range recorded before stays as it was; only the zero moves.
    EXPECT_EQ(both["joints"]["left_elbow"]["low"], file["joints"]["left_elbow"]["low"]);

    TorvaneProcess outside = StartCalibrate({"--joints", "left_knee", "--zero-only"});
    // 11000 lies above left_knee's recorded high of about 9500.
    PoseZero(outside, 11000, 7600);
    const Finished refused = outside.Finish();
    // Status 1 and not 2: the arguments were in order, and the zero turned out wrong only after
    // the servo was read.
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "left_knee")) << refused.err;
    EXPECT_EQ(CalibrationFile()["joints"]["left_knee"], file["joints"]["left_knee"]);
}

TEST_F(RobotCalibrate, AnotherRobotsCalibrationFileIsRefusedBeforeAnythingIsSent)
{
    // Joint, line, ID and rate match this robot, so the name "quad" is the one thing that can
    // cause the refusal.
    const std::string theirs = R"({"torvane_calibration": 1, "joints": {"left_knee": {"zero": 7000, "low": 5000,
        "high": 9000, "when": "2024-05-01T10:00:00Z", "robot": "quad", "line": "legs", "id": 3, "rate": 1250000}}})";
    Write("biped.calibration.json", theirs);
    TorvaneProcess calibrate = StartCalibrate();
    // Three Enters typed ahead, one for each prompt of a full calibration. A program that failed
    // to refuse would run on and act instead of waiting for input.
    calibrate.Type("\n\n\n");
    const Finished run = calibrate.Finish();
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "quad")) << run.err;
    EXPECT_TRUE(NothingActed());
    // The other robot's entries must survive the refusal. The contents are compared as parsed
    // JSON, so layout does not count.
    EXPECT_EQ(json::parse(std::ifstream(Path("biped.calibration.json"))), json::parse(theirs));
}

}  // namespace
}  // namespace torvane::cli::testing
