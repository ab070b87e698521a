// Several servos on one line: move ID=POSITION..., pose, and motion record,
// play and show, run as a user runs them against virtual servos.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "CliTest.h"
#include "servo/Silence.h"

namespace torvane::cli::testing {
namespace {

using namespace std::chrono_literals;

// The motion files below write this number out as their "rate", so changing the constant alone
// would leave the files and the servos at different rates.
constexpr int kRate = 1250000;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Sets up servos 3 and 4 on one virtual line and reads back from its trace what they were sent. A
// test that acts during a play combines the last helpers: StartPlaying returns at once,
// WaitForPositionFrames holds the test until the play is well under way, and the test then sends a
// signal or pulls the line.
class MotionTest : public CliTest {
protected:
    // Servo 3 is started first, so Line().Servo(0) and SetPosition(0, ...) mean ID 3, and index 1
    // means ID 4. With fourSilentAfter servo 4 stops answering after that many frames; dropEvery
    // has one answer in that many lost on the way.
    void StartServos(std::optional<std::size_t> fourSilentAfter = std::nullopt, std::size_t dropEvery = 0)
    {
        sim::ServoConfig four = Servo(4, kRate);
        four.seed = 9;
        four.silentAfterFrames = fourSilentAfter;
        StartLine({Servo(3, kRate), four}, false, dropEvery);
    }

    // Gives the targets in the order heard, including 0, which is the free request. A test that
    // cares only about a play therefore clears the trace after any pose or record.
    std::vector<int> TargetsHeard(int id) const
    {
        std::vector<int> targets;
        // A position frame has three bytes: the command with the ID in it, then the target as two
        // groups of 7 bits, high one first. Bytes 54 and 88 give 54 * 128 + 88 = 7000. The size is
        // tested before the bytes are read, so shorter frames are passed over.
        for (const sim::TraceEntry& entry : line_->Trace())
            if (entry.kind == sim::TraceKind::FrameIn && entry.bytes.size() == 3 &&
                entry.bytes[0] == (servo::kPositionBase | id))
                targets.push_back(entry.bytes[1] * 128 + entry.bytes[2]);
        return targets;
    }
    // Counts the frames for IDs 3 and 4 alone; a test with other servos needs a count of its own.
    std::size_t PositionFramesHeard() const { return TargetsHeard(3).size() + TargetsHeard(4).size(); }

    // The stream is closed at the end of its statement, so the file is complete when its path is
    // returned for the command line.
    std::string WriteFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(File(name)) << text;
        return File(name).string();
    }
    // Two frames: the second 5 s long, interpolated.
    std::string SlowMotion() const
    {
        return WriteFile("slow.json", R"({"torvane_motion": 1, "rate": 1250000, "frames": [
            {"name": "stand", "duration_ms": 50, "positions": {"3": 7000, "4": 8000}},
            {"name": "slow", "duration_ms": 5000, "positions": {"3": 9000, "4": 6000}}]})");
    }
    TorvaneProcess StartPlaying(const std::string& file) const
    {
        // The play runs on beside the test, unlike OnLine, which returns only once the command has
        // ended.
        std::vector<std::string> args{"motion", "play", file};
        const auto line = LineArgs();
        args.insert(args.end(), line.begin(), line.end());
        return TorvaneProcess(args);
    }
    // Returns void because ASSERT needs it, and a failed ASSERT leaves only this helper: the test
    // that called it goes on.
    void WaitForPositionFrames(std::size_t count) const
    {
        // The first wait counts every frame that came in, reads included, so it can be over before
        // enough position frames are there. The loop then counts those alone, with a deadline of
        // its own so that a stalled play cannot hang the test.
        ASSERT_TRUE(line_->WaitForTrace(sim::TraceKind::FrameIn, count, 10s));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (PositionFramesHeard() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        ASSERT_GE(PositionFramesHeard(), count);
    }
};

TEST_F(MotionTest, MovesSeveralServosAtOnceAndPosesThem)
{
    StartServos();
    const Finished moved = OnLine({"move", "3=7000", "4=8000", "--speed", "90", "--stretch", "30", "--json"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    const auto results = JsonLines(moved.out);
    // One line a servo, in the order of the targets on the command line.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["id"], 3);
    EXPECT_EQ(results[1]["target"], 8000);
    EXPECT_EQ(Line().Servo(0).target, 7000);
    EXPECT_EQ(Line().Servo(1).target, 8000);
    // Speed is looked at on one servo and stretch on the other, both taken from a single command,
    // so neither option may stop at the first target.
    EXPECT_EQ(Line().Servo(1).speed, 90);
    EXPECT_EQ(Line().Servo(0).stretch, 30);

    const Finished posed = OnLine({"pose", "--ids", "3,4", "--rate", "1250000", "--json"});
    ASSERT_EQ(posed.status, 0) << posed.err;
    EXPECT_EQ(JsonLines(posed.out).size(), 2u);
    // Posing lets the servos go, so both shafts can be turned by hand.
    EXPECT_TRUE(Line().Servo(0).freeMode && Line().Servo(1).freeMode);

    // Without --ids: every servo a scan finds (each silent ID costs the time-out).
    const Finished scanned = Run({"pose", "--rate", "1250000", "--port", Line().PortName(), "--timeout", "50"});
    ASSERT_EQ(scanned.status, 0) << scanned.err;
    EXPECT_EQ(Lines(scanned.out).size(), 2u) << scanned.out;
}

TEST_F(MotionTest, PoseAndRecordTakeTheirServosAsAnIdList)
{
    StartServos();
    const Finished posed = OnLine({"pose", "--id", "3,4", "--rate", "1250000", "--json"});
    ASSERT_EQ(posed.status, 0) << posed.err;
    EXPECT_EQ(JsonLines(posed.out).size(), 2u);
    const std::string file = File("walk.json").string();
    // The range 3-4 must name the same two servos as the list 3,4 given to pose above.
    const Finished recorded = OnLine({"motion", "record", file, "--id", "3-4"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // One record adds one frame, which holds a position for each servo asked for.
    const auto frames = JsonLines(Run({"motion", "show", file, "--json"}).out);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["positions"].size(), 2u);

    // Where pose without IDs takes every servo a scan finds, record demands them, even for a file
    // that already names its servos.
    const Finished none = OnLine({"motion", "record", file});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "torvane: give the servos of the frame with --id, e.g. --id 3,4\n");
}

// Four servos at 115200 bit/s take more than a millisecond of wire time a
// tick: --hz 1000 overruns every tick, and the warning tells which --hz the
// line holds, measured on the play's own ticks.
TEST_F(MotionTest, APlayThatOverrunsItsTicksSaysWhichHzTheLineHolds)
{
    // Even at ten bits a byte, four frames of three bytes take 120 / 115200 s, about 1.04 ms, and
    // the answers come on top, while --hz 1000 leaves 1 ms for a tick.
    StartLine({Servo(1, 115200), Servo(2, 115200), Servo(3, 115200), Servo(4, 115200)}, true);
    const std::string file = WriteFile("quick.json", R"({"torvane_motion": 1, "rate": 115200, "frames": [
        {"duration_ms": 20, "positions": {"1": 7000, "2": 7000, "3": 7000, "4": 7000}},
        {"duration_ms": 200, "positions": {"1": 8000, "2": 8000, "3": 8000, "4": 8000}}]})");
    const Finished played = OnLine({"motion", "play", file, "--hz", "1000", "--json"});
    ASSERT_EQ(played.status, 0) << played.err;
    const nlohmann::json report = JsonLines(played.out).at(0);
    EXPECT_GT(report["overruns"].get<long>(), 0) << report.dump();
    // A tick at 1000 Hz is 1.0 ms long, so a line that cannot keep up must show a mean above it.
    EXPECT_GT(report["mean_tick_ms"].get<double>(), 1.0) << report.dump();
    const std::string says = "this line cannot carry --hz 1000 for these servos; its ticks took ";
    const std::size_t at = played.err.find(says);
    ASSERT_NE(at, std::string::npos) << played.err;
    int holds = 0;
    // sscanf returns 1 only if the words before the number match too, so a changed wording fails
    // here and not with a wrong number.
    ASSERT_EQ(
            std::sscanf(played.err.c_str() + played.err.find("so it can hold --hz "), "so it can hold --hz %d", &holds),
            1)
            << played.err;
    // The advice is the mean turned into a rate: ticks of 2.5 ms would give 400 Hz. The margin of
    // 1 allows for making it a whole number.
    EXPECT_NEAR(holds, 1000.0 / report["mean_tick_ms"].get<double>(), 1.0) << played.err;
    EXPECT_GE(holds, 1);
    // Advice to use the rate that just failed, or a higher one, would be no help.
    EXPECT_LT(holds, 1000);
}

TEST_F(MotionTest, WrongTargetsAndFilesAreRefusedWithNothingSent)
{
    StartServos();
    // The first frame is fine and only the second asks too much of servo 4, so the whole file must
    // be checked before the first target goes out.
    const std::string beyond = WriteFile("beyond.json", R"({"torvane_motion": 1, "rate": 1250000, "frames": [
        {"duration_ms": 100, "positions": {"3": 7000, "4": 8000}},
        {"name": "reach", "duration_ms": 100, "positions": {"4": 11600}}]})");
    const std::string bad = WriteFile("bad.json", R"({"torvane_motion": 1, "rate": 1250000, "frames": [
        {"name": "up", "duration_ms": -1, "positions": {"3": 7000}}]})");
    // 200000 open brackets could exhaust the stack of a reader that calls itself for each level;
    // the limit of 16 has to stop it and still name the frame and the field.
    const std::string deep = WriteFile("deep.json", R"({"torvane_motion": 1, "rate": 1250000, "frames": [
        {"duration_ms": )" + std::string(200000, '[') + std::string(200000, ']') +
                                                            "}]}");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // In the move rows with two targets 3=7000 is valid and comes first, so servo 3 would already
    // have moved if targets were checked one by one while sending. Position 0 is refused as a
    // target because on the wire it lets a servo go. A file that would be refused is refused under
    // --dry-run as well.
    const std::vector<Case> cases{
            {{"move", "3=7000", "4=12000"}, 2, "servo 4: position 12000 is outside this servo's limiter range"},
            {{"move", "3=7000", "4=0"}, 2, "4=0: position 0 is the free request"},
            {{"move", "3=7000", "3=7100"}, 2, "give one target to each servo"},
            {{"move", "3=7000", "4"}, 2, "4: give every target as ID=POSITION"},
            {{"move", "3=7000", "--id", "3"}, 2, "--id names one servo"},
            {{"move", "40=7000"}, 2, "ID 40: give IDs"},
            {{"pose", "--ids", "5-3"}, 2, "--ids 5-3"},
            {{"motion", "play", beyond}, 2, "servo 4, frame 2 (\"reach\"): position 11600 is outside"},
            {{"motion", "play", bad}, 2, "frame 1 (\"up\"): duration_ms: -1 must be above 0"},
            {{"motion", "play", File("missing.json").string()}, 2, "missing.json: no such file"},
            {{"motion", "play", beyond, "--dry-run"}, 2, "position 11600 is outside"},
            {{"motion", "play", deep}, 2, "frame 1: duration_ms: nested deeper than 16 levels"},
    };
    for (const Case& c : cases) {
        const Finished run = OnLine(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
    }
    // The trace is not cleared between the rows, so this one count covers them all. It looks at
    // position frames only: reading a servo's limits moves nothing.
    EXPECT_EQ(PositionFramesHeard(), 0u);
}

TEST_F(MotionTest, RecordedPosesPlayBackInOrderEndingOnTheLast)
{
    StartServos();
    const std::string file = File("walk.json").string();
    // The first pose has servo 3 low and servo 4 high; the second crosses them over, so a mix-up
    // of IDs or of frames would show in the values.
    Line().SetPosition(0, 6000);
    Line().SetPosition(1, 9000);
    const Finished first = OnLine({"motion", "record", file, "--ids", "3-4", "--name", "crouch", "--duration", "200"});
    ASSERT_EQ(first.status, 0) << first.err;
    Line().SetPosition(0, 8000);
    Line().SetPosition(1, 7000);
    // The file exists by now, so this record adds a second frame behind the first. It gives no
    // --duration, and the default of 1000 ms is checked below.
    const Finished second = OnLine({"motion", "record", file, "--ids", "3,4", "--name", "rise"});
    ASSERT_EQ(second.status, 0) << second.err;

    const Finished shown = Run({"motion", "show", file, "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto frames = JsonLines(shown.out);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["name"], "crouch");
    EXPECT_EQ(frames[1]["duration_ms"], 1000);
    // The free request drifts the shaft as a hand would: the file holds what the servos told.
    const int crouch3 = frames[0]["positions"]["3"];
    const int rise3 = frames[1]["positions"]["3"];
    const int rise4 = frames[1]["positions"]["4"];
    // The margin of 100 is for the drift; from here on the recorded values are compared exactly.
    EXPECT_NEAR(crouch3, 6000, 100);
    EXPECT_NEAR(rise4, 7000, 100);

    // Recording sent free requests, which count as targets of 0, and they would otherwise stand at
    // the front of the lists read below.
    Line().ClearTrace();
    const Finished played = OnLine({"motion", "play", file, "--hz", "100", "--json"});
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(JsonLines(played.out).at(0)["played"], true);
    const std::vector<int> three = TargetsHeard(3);
    ASSERT_GE(three.size(), 2u);
    // The play begins on the first pose itself, not on a step towards the second, and its last
    // target is the second pose to the unit, not rounded off on the way.
    EXPECT_EQ(three.front(), crouch3);
    EXPECT_EQ(three.back(), rise3);
    // Servo 3 goes from about 6000 up to about 8000, so each interpolated target must be at least
    // the one before; equal neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(three.begin(), three.end())) << "servo 3 went back on its way up";
    EXPECT_EQ(TargetsHeard(4).back(), rise4);
    EXPECT_FALSE(Line().Servo(0).freeMode || Line().Servo(1).freeMode) << "the play let a servo go";
}

// The servos answer at the file's rate: freeing them there would be easy, and wrong.
TEST_F(MotionTest, RecordAtAnotherRateThanItsFilesSendsNothing)
{
    StartLine({Servo(3, 115200)});
    const std::string file = WriteFile("slow.json", R"({"torvane_motion": 1, "rate": 115200, "frames": [
        {"duration_ms": 100, "positions": {"3": 7000}}]})");
    const Finished run = OnLine({"motion", "record", file, "--ids", "3", "--rate", "1250000"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "slow.json is a motion at 115200 bit/s, not --rate 1250000")) << run.err;
    // Every kind of frame is counted here, so the two rates must be compared from the file and the
    // command line alone, before the servo is even asked anything.
    EXPECT_EQ(FramesHeardAtAll(), 0u);
    EXPECT_FALSE(Line().Servo(0).freeMode);
}

TEST_F(MotionTest, RecordLetsNoServoGoWhenItsFileCannotBeWritten)
{
    StartServos();
    const std::filesystem::path shared = File("shared");
    std::filesystem::create_directory(shared);
    // A path that goes through a plain file fails in another way than a missing folder, so both
    // are tried.
    std::ofstream(File("notes.txt")) << "a file, not a folder";
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string says;
    };
    std::vector<Case> cases{
            {"a missing folder", File("missing/walk.json"), "missing/walk.json: "},
            {"a file where its folder should be", File("notes.txt/walk.json"), "notes.txt/walk.json: "},
    };
    // Only root can give the link to another user. The case is added when possible instead of
    // skipping the test, so the other two are checked for everyone.
    if (::geteuid() == 0) {
        ::chmod(shared.c_str(), 01777);
        std::filesystem::create_directory(File("private"));
        std::filesystem::create_symlink(File("private"), shared / "mdir");
        // lchown marks the link itself as another user's; the folder it leads to stays with the
        // user running the test.
        ASSERT_EQ(::lchown((shared / "mdir").c_str(), 4242, 4242), 0);
        cases.push_back(
                {"another user's link in a shared folder", shared / "mdir" / "walk.json", "another user's link"});
    }
    for (const Case& c : cases) {
        const Finished run = OnLine({"motion", "record", c.file.string(), "--ids", "3,4", "--rate", "1250000"});
        EXPECT_EQ(run.status, 2) << c.what << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << c.what << ": " << run.err;
        // The user has to learn that the servos still hold, since record normally lets them go to
        // read their pose.
        EXPECT_TRUE(Contains(run.err, "no servo was let go")) << c.what << ": " << run.err;
    }
    // Letting a servo go is a position frame with target 0, so this count would include it. The
    // file must thus prove writable before the first servo is freed.
    EXPECT_EQ(PositionFramesHeard(), 0u) << "a free request went out";
    EXPECT_FALSE(Line().Servo(0).freeMode || Line().Servo(1).freeMode);
    EXPECT_FALSE(std::filesystem::exists(File("private/walk.json")));
}

// A write that fails once the servos are free (here a file-size limit,
// which stops root as a full disk does) leaves the pose in the message.
TEST_F(MotionTest, ARecordingThatCannotBeSavedTellsThePositionsRead)
{
    StartServos();
    Line().SetPosition(0, 6000);
    Line().SetPosition(1, 9000);
    // By default SIGXFSZ ends a process that writes past the limit. An ignored signal stays
    // ignored in a program started from here, so the tool's write fails with an error it can
    // report instead.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // Only the soft limit is lowered, so the old value can be set again without any privilege. Ten
    // bytes are fewer than a motion file needs. The limit holds for the test process too, which is
    // why it is lifted straight after the run.
    limited.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Finished run = OnLine({"motion", "record", File("walk.json").string(), "--ids", "3,4", "--rate", "1250000"});
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(run.status, 2) << run.err;
    // "File too large" is the system's text for a write beyond the limit.
    EXPECT_TRUE(Contains(run.err, "walk.json: File too large; the servos are free and were at 3=")) << run.err;
    const std::size_t at = run.err.find("were at ");
    ASSERT_NE(at, std::string::npos);
    int three = 0;
    int four = 0;
    // The result 2 means that both numbers were read, and the words between them fix which servo
    // each belongs to.
    EXPECT_EQ(std::sscanf(run.err.c_str() + at, "were at 3=%d 4=%d (not saved)", &three, &four), 2) << run.err;
    EXPECT_NEAR(three, 6000, 100);
    EXPECT_NEAR(four, 9000, 100);
    // Reading the pose had already freed the servos, so here they are loose, unlike in the test
    // above, and the message has to say so.
    EXPECT_TRUE(Line().Servo(0).freeMode && Line().Servo(1).freeMode);
    // A failed save leaves no empty or half-written file that a later play or record could trip
    // over.
    EXPECT_FALSE(std::filesystem::exists(File("walk.json")));
}

TEST_F(MotionTest, CtrlCStopsWithinOneTickAndLetsNoServoGo)
{
    StartServos();
    const std::string file = SlowMotion();
    TorvaneProcess play = StartPlaying(file);
    // Each tick sends one frame to each servo, so 22 frames are eleven rounds, a small part of a
    // motion that lasts about five seconds.
    WaitForPositionFrames(2 + 2 * 10);
    // Counted before the signal is sent, so frames that go out in between are part of the
    // difference and need the room given below.
    const std::size_t beforeSignal = PositionFramesHeard();
    play.Signal(SIGINT);
    const Finished stopped = play.Finish(20s);
    EXPECT_FALSE(stopped.hung);
    // 130 is 128 plus 2, the number of SIGINT, as a shell reports a program ended by Ctrl+C.
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_TRUE(Contains(stopped.err, "the servos hold their last targets")) << stopped.err;
    // At most the tick under way and the next one (one that was on its way
    // when the count was taken).
    EXPECT_LE(PositionFramesHeard() - beforeSignal, 4u);
    // Stopping must not end in a free request: a target of 0 would let the servo go, and a
    // standing robot would fall.
    for (const int id : {3, 4})
        for (const int target : TargetsHeard(id))
            EXPECT_NE(target, 0) << "servo " << id << " was sent the free request";
    EXPECT_FALSE(Line().Servo(0).freeMode || Line().Servo(1).freeMode);
}

TEST_F(MotionTest, AServoUnpluggedMidPlayEndsWithItsIdAndTheFrame)
{
    // Servo 4 takes its block read and 20 targets.
    StartServos(1 + 20);
    // No signal is needed here: the play has to end by itself, with status 1 for a servo that
    // fails, where a lost port gives 3.
    const Finished run = OnLine({"motion", "play", SlowMotion()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "servo 4 at 1250000 bit/s")) << run.err;
    EXPECT_TRUE(Contains(run.err, "5 times in a row during frame 2 (\"slow\")")) << run.err;
    // Servo 4 is sent its target on kSilentAfter ticks without answering;
    // servo 3, first on each tick, gets as many, and nothing after.
    EXPECT_EQ(TargetsHeard(4).size(), 20u + servo::kSilentAfter);
    // The play may stop only when the last of the misses is counted, and from then on it sends
    // nothing to the servo that still answers either.
    EXPECT_EQ(TargetsHeard(3).size(), 20u + servo::kSilentAfter) << "servo 3 was sent more after servo 4 failed";
}

TEST_F(MotionTest, ALoopingPlayRidesOverLostAnswersAndReportsThem)
{
    // With one answer in 11 lost, two losses never follow each other directly, so no servo comes
    // near the five misses in a row that end a play.
    StartServos(std::nullopt, 11);
    const std::string file = WriteFile("swing.json", R"({"torvane_motion": 1, "rate": 1250000, "frames": [
            {"duration_ms": 100, "positions": {"3": 7000, "4": 8000}},
            {"duration_ms": 200, "positions": {"3": 8000, "4": 7000}}]})");
    // Four rounds of 300 ms at 100 Hz are about 120 ticks and 240 answers, so some 20 should be
    // lost, well above the 5 asked for below.
    const Finished played = OnLine({"motion", "play", file, "--hz", "100", "--loop", "4", "--json"});
    ASSERT_EQ(played.status, 0) << played.err;
    std::size_t lost = 0;
    // The losses are counted from the line's own record, apart from the tool's count, so the two
    // can be compared.
    for (const sim::TraceEntry& entry : line_->Trace())
        lost += entry.kind == sim::TraceKind::Event && Contains(entry.meaning, " lost (one in 11");
    ASSERT_GE(lost, 5u);
    const nlohmann::json report = JsonLines(played.out).at(0);
    // Every loss must be reported once, and the counts for servos 3 and 4 must add up to the same
    // total.
    EXPECT_EQ(report["misses"].get<std::size_t>(), lost) << report.dump();
    EXPECT_EQ(report["misses_by_servo"]["3"].get<std::size_t>() + report["misses_by_servo"]["4"].get<std::size_t>(),
              lost);
    // After the last round the servos rest on the targets of the final frame, whatever answers
    // were lost on the way.
    EXPECT_EQ(Line().Servo(0).target, 8000);
    EXPECT_EQ(Line().Servo(1).target, 7000);
}

TEST_F(MotionTest, ThePortGoneMidPlayEndsWithThePortsStatus)
{
    StartServos();
    TorvaneProcess play = StartPlaying(SlowMotion());
    // Twelve frames are six rounds of both servos, so the line is pulled with most of the five
    // seconds still to play.
    WaitForPositionFrames(2 + 2 * 5);
    Line().Unplug();
    const Finished run = play.Finish(20s);
    EXPECT_FALSE(run.hung);
    // With the port gone no servo answers either, yet the run must end with the port's status 3
    // and not with the 1 of a silent servo.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, "the port is gone")) << run.err;
}

}  // namespace
}  // namespace torvane::cli::testing
