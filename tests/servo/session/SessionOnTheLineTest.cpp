// The session over the POSIX port against the virtual servo on a real
// pseudo-terminal: every operation at every rate in both styles, the probe,
// detection, the line's faults, a scan of several servos, and two threads
// sharing one line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SimLine.h"
#include "servo/Frames.h"
#include "servo/session/LineScan.h"

namespace torvane::session {

using servo::Clock;
using servo::Describe;
using servo::LineRules;
using servo::LineStyle;
using servo::ParameterBlock;
using servo::ParameterNamed;
using servo::Result;
using servo::Status;

namespace {

using namespace std::chrono_literals;
using servo::testing::OnTheLine;
using servo::testing::ServoAt;

using Clock = std::chrono::steady_clock;

constexpr int kId = 5;
// The fast style with a fixed wait: its derived waits are a few milliseconds,
// which a busy test machine can miss; the scripted tests pin those.
const LineRules kFast = LineRules::Fast(500ms);

// Turns the virtual servo's own memory into a block, so that reads are judged against what the
// servo holds and not against another read. The result of FromBytes is dereferenced without a
// test, so servo.block must hold bytes that FromBytes accepts.
ParameterBlock BlockOf(const sim::ServoState& servo) { return *ParameterBlock::FromBytes(servo.block); }

struct StyleAndRate {
    LineStyle style;
    int bitRate;
};

class EveryStyleAndRate : public OnTheLine, public ::testing::WithParamInterface<StyleAndRate> {};

// Runs the operations in a fixed order on one servo. The ID write comes last because `servo` goes
// on naming ID 5: any addressed call after it would speak to an ID that no longer answers.
TEST_P(EveryStyleAndRate, EveryOperationWorks)
{
    const auto [style, bitRate] = GetParam();
    Start({ServoAt(kId, bitRate)}, style == LineStyle::Window ? LineRules::Window() : kFast);
    const ServoAddress servo{kId, bitRate};

    // ReadServoId works on the bare line and is given no rate, unlike the session's calls, which
    // carry the rate in the address. The line must therefore be set to the servo's rate first.
    ASSERT_TRUE(Session().Line().SetBitRate(bitRate).ok());
    const Result<int> answer = servo::ReadServoId(Session().Line());
    ASSERT_TRUE(answer.ok()) << Describe(answer.status);
    EXPECT_EQ(servo::IdOfAnswer(answer.value), kId);
    EXPECT_EQ(Session().Move(servo, 7500).value, 7500);
    ASSERT_EQ(Session().WriteStretch(servo, 40), Status::Ok);
    EXPECT_EQ(Session().ReadStretch(servo).value, 40);
    ASSERT_EQ(Session().WriteSpeed(servo, 90), Status::Ok);
    EXPECT_EQ(Session().ReadSpeed(servo).value, 90);

    const Result<ParameterBlock> block = Session().ReadBlock(servo);
    ASSERT_TRUE(block.ok()) << Describe(block.status);
    EXPECT_TRUE(servo::IsBlockWritable(block.value));
    // Compared with the servo's memory byte for byte, which also makes `block` a sound starting
    // point for the expected block below.
    EXPECT_EQ(block.value, BlockOf(Line().Servo(0)));
    servo::ParameterValues values;
    values.Set(ParameterNamed("punch"), 7);
    ASSERT_EQ(Session().Program(servo, values).outcome, WriteOutcome::Done);
    // The expected block is the one read before, with punch alone encoded anew. Comparing whole
    // blocks then also catches a Program that changes a parameter it was not given.
    ParameterBlock expected = block.value;
    servo::EncodeParameter(expected, ParameterNamed("punch"), 7);
    EXPECT_EQ(BlockOf(Line().Servo(0)), expected);

    const Result<int> id = Session().WriteId(bitRate, 12);
    ASSERT_TRUE(id.ok()) << Describe(id.status);
    EXPECT_EQ(id.value, 12);
    EXPECT_EQ(Line().Servo(0).id, 12);
    // The total over the whole sequence, the same for both styles and all three rates.
    EXPECT_EQ(pauses_, 2);
    // The window reads a block in two transactions, the fast style in one.
    const std::size_t blockReads = style == LineStyle::Window ? 4 : 2;
    // The 6 are the ID read, the move, and a write and a read each of stretch and speed. The block
    // is read twice, once by ReadBlock and once by Program before it writes, which makes 2 x 2
    // frames for the window and 2 x 1 for the fast style. The last 2 are the block write and the
    // ID write, so the totals are 12 and 10.
    EXPECT_EQ(Frames(), 6 + blockReads + 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryStyleAndRate,
                         ::testing::Values(StyleAndRate{LineStyle::Window, 115200},
                                           StyleAndRate{LineStyle::Window, 625000},
                                           StyleAndRate{LineStyle::Window, 1250000},
                                           StyleAndRate{LineStyle::Fast, 115200}, StyleAndRate{LineStyle::Fast, 625000},
                                           StyleAndRate{LineStyle::Fast, 1250000}),
                         [](const auto& info) {
                             // Gives names such as Window115200. GoogleTest wants them unique
                             // within the suite and made of letters, digits and underscores, which
                             // style plus rate provides.
                             return std::string(info.param.style == LineStyle::Window ? "Window" : "Fast") +
                                    std::to_string(info.param.bitRate);
                         });

TEST_F(OnTheLine, ProbeFindsAServoAt1250000AfterTwoSilentRates)
{
    Start({ServoAt(kId, 1250000)}, LineRules::Window());
    // The probe starts at 115200, hears nothing there or at 625000, and is answered at 1250000,
    // the third rate, hence index 2 and three frames. It leaves the port at the rate that
    // answered, so a caller can go on talking to the servo without setting it.
    const Result<servo::ProbeAnswer> probe = Session().Probe(115200);
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe.value.rateIndex, 2u);
    EXPECT_EQ(probe.value.id, kId);
    EXPECT_EQ(port_.BitRate(), 1250000);
    EXPECT_EQ(Frames(), 3u);
    EXPECT_EQ(servo::testing::CountTrace(Line(), sim::TraceKind::AnswerOut), 1u);  // only at its own rate
}

TEST_F(OnTheLine, DetectionReadsTheServoAtItsRate)
{
    sim::ServoConfig config = ServoAt(kId, 625000);
    // The live values are set before Start, which takes the configuration, and all three differ
    // from each other, so a reading that swapped two of them would fail.
    config.position = 8000;
    config.stretch = 33;
    config.speed = 99;
    Start({config}, kFast);
    // Detect is told only where to begin, 115200, while the servo listens at 625000. The rate in
    // the result must therefore come from the probe, and the reading must then use that rate.
    const Detection found = Session().Detect(115200);
    ASSERT_TRUE(found.probe);
    EXPECT_EQ(found.probe->bitRate, 625000);
    EXPECT_EQ(found.probe->id, kId);
    EXPECT_EQ(found.reading.outcome, ReadOutcome::Read);
    EXPECT_EQ(found.reading.block, BlockOf(Line().Servo(0)));
    EXPECT_EQ(found.reading.live.position, 8000);
    EXPECT_EQ(found.reading.live.stretch, 33);
    EXPECT_EQ(found.reading.live.speed, 99);
    EXPECT_TRUE(Line().Servo(0).freeMode);  // the reading's free request let the shaft go
}

TEST_F(OnTheLine, WindowBlockReadWaitsOneTimeOutAndSeesTheLastWrite)
{
    Start({ServoAt(kId, 115200)}, LineRules::Window(), true);
    const ServoAddress servo{kId, 115200};
    const auto start = Clock::now();
    Result<ParameterBlock> block = Session().ReadBlock(servo);
    const auto elapsed = Clock::now() - start;
    ASSERT_TRUE(block.ok());
    // The lower bound shows that the read really sat out its wait instead of returning once the
    // bytes were in. The upper one is loose, so that a slow machine passes and a read that hangs
    // does not.
    EXPECT_GE(elapsed, 950ms);
    EXPECT_LT(elapsed, 5s);

    // The write goes between two reads of the same servo, so the second read has to fetch the
    // block afresh: an answer left over from the first would still carry the old offset.
    ASSERT_EQ(Session().WriteOffset(servo, 240).outcome, WriteOutcome::Done);
    block = Session().ReadBlock(servo);
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(servo::DecodeParameter(block.value, ParameterNamed("offset")), 240);
    EXPECT_EQ(block.value, BlockOf(Line().Servo(0)));
}

TEST_F(OnTheLine, EachFaultOfTheLineHasItsStatus)
{
    // One row per fault and style. `frames` is the number of frames the servo must have received.
    // It is 1 in each row, which shows that a failed command is not sent again, and that a window
    // block read, normally two transactions, stops when the first goes wrong.
    struct Case {
        sim::Fault fault;
        LineStyle style;
        std::function<Status(ServoSession&)> run;
        Status status;
        std::size_t frames;
    };
    const ServoAddress servo{kId, 115200};
    // These keep only the status, because the operations return results of different types and the
    // table needs one signature for all.
    const auto readStretch = [servo](ServoSession& s) { return s.ReadStretch(servo).status; };
    const auto readBlock = [servo](ServoSession& s) { return s.ReadBlock(servo).status; };
    const auto readId = [](ServoSession& s) { return s.Probe(115200).status; };
    const auto move = [servo](ServoSession& s) { return s.Move(servo, 7500).status; };
    const Case cases[] = {
            {sim::Fault::NoAnswer, LineStyle::Fast, readStretch, Status::NoAnswer, 1},
            {sim::Fault::ShortAnswer, LineStyle::Fast, readStretch, Status::ShortAnswer, 1},
            {sim::Fault::ShortAnswer, LineStyle::Window, readStretch, Status::ShortAnswer, 1},
            {sim::Fault::LongAnswer, LineStyle::Window, readBlock, Status::LongAnswer, 1},
            {sim::Fault::LongAnswer, LineStyle::Fast, readBlock, Status::LongAnswer, 1},
            // A longer answer to a short command is cut and accepted.
            {sim::Fault::LongAnswer, LineStyle::Fast, readId, Status::Ok, 1},
            // The window takes the reply as it comes; the fast style wants its own echo.
            {sim::Fault::WrongEcho, LineStyle::Window, move, Status::Ok, 1},
            {sim::Fault::WrongEcho, LineStyle::Fast, readStretch, Status::ShortAnswer, 1},
    };
    // Each row gets a line of its own, so a fault set for one row cannot reach the next.
    // GoogleTest calls TearDown once more after the body, so the fixture has to bear a second call
    // with nothing started in between.
    for (const Case& c : cases) {
        Start({ServoAt(kId, 115200)}, c.style == LineStyle::Window ? LineRules::Window() : kFast);
        Line().SetFault(c.fault);
        EXPECT_EQ(c.run(Session()), c.status) << sim::FaultName(c.fault);
        EXPECT_EQ(Frames(), c.frames) << sim::FaultName(c.fault);
        TearDown();
    }
}

TEST_F(OnTheLine, BadCheckWordsKeepTheBlockFromBeingWritten)
{
    Start({ServoAt(kId, 625000)}, kFast);
    // Taken before the fault is set and before any attempt, as the state that all three refused
    // writes must leave untouched.
    const ParameterBlock stored = BlockOf(Line().Servo(0));
    Line().SetFault(sim::Fault::BadCheckWords);
    const ServoAddress servo{kId, 625000};
    EXPECT_EQ(Session().Program(servo, servo::FactoryDefaults()).outcome, WriteOutcome::NotWritable);
    // A refused rate write also leaves the servo at 625000, and the offset step after it relies on
    // that, since it still uses the same address.
    EXPECT_EQ(Session().WriteRate(servo, 115200).outcome, WriteOutcome::NotWritable);
    EXPECT_EQ(Session().StepOffset(servo, 220, servo::OffsetStep::Up).outcome, WriteOutcome::NotWritable);
    EXPECT_EQ(BlockOf(Line().Servo(0)), stored);
    // The fast style reads a block in one frame, so three attempts make three. Under the window's
    // rules the same reads would take six.
    EXPECT_EQ(Frames(), 3u);  // three reads, no write
}

TEST_F(OnTheLine, ALateAnswerIsNotTakenForTheNextReply)
{
    Start({ServoAt(kId, 115200)}, kFast);
    const ServoAddress servo{kId, 115200};
    Line().SetFault(sim::Fault::LateAnswer);
    EXPECT_EQ(Session().ReadStretch(servo).status, Status::NoAnswer);
    // The fault is cleared before the next command, so that the speed read gets its own answer in
    // time and only the stale one can disturb it.
    Line().SetFault(sim::Fault::None);
    ASSERT_TRUE(Line().WaitForTrace(sim::TraceKind::AnswerOut, 1, 5s));  // the late answer is on the line
    // Set only after the late answer has been sent. Without that wait the speed read could run
    // before the stale bytes exist, and the test would pass without showing that they are dropped.
    Line().SetSpeed(0, 77);
    EXPECT_EQ(Session().ReadSpeed(servo).value, 77);
}

TEST_F(OnTheLine, UnplugDuringTheWaitFailsAsGoneWithoutHanging)
{
    // Both styles wait in their own way, so both must notice the loss of the port. The second read
    // checks that the port stays gone instead of failing once and then looking usable.
    for (LineRules rules : {LineRules::Window(), kFast}) {
        Start({ServoAt(kId, 115200)}, rules);
        Line().SetFault(sim::Fault::Unplug);
        const auto start = Clock::now();
        EXPECT_EQ(Session().ReadStretch({kId, 115200}).status, Status::PortGone);
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_EQ(Session().ReadStretch({kId, 115200}).status, Status::PortGone);
        TearDown();
    }
}

TEST_F(OnTheLine, AScanFindsServosAtDifferentRatesAndPutsTheLineBack)
{
    // Each servo has its own rate and its own stretch, so an entry put together from two servos
    // would show. Only `fast` is given a speed; the other two keep the one they start with,
    // reported as 127.
    sim::ServoConfig slow = ServoAt(1, 115200), middle = ServoAt(3, 625000), fast = ServoAt(5, 1250000);
    slow.stretch = 11;
    middle.stretch = 33;
    fast.stretch = 55;
    fast.speed = 66;
    // A fixed wait per probe keeps a busy test machine from hiding a servo.
    Start({slow, middle, fast}, LineRules::Fast(50ms), true);
    ScanRequest request;
    // The IDs include three that no servo has, 0, 2 and 4, which must cost a probe at each rate
    // and leave no entry.
    request.ids = {0, 1, 2, 3, 4, 5};
    request.readSpeed = true;
    const ScanReport report = ScanLine(Session(), request);
    EXPECT_EQ(report.status, Status::Ok);
    EXPECT_EQ(report.found, (std::vector<FoundServo>{{1, 115200, 11, 127, std::nullopt},
                                                     {3, 625000, 33, 127, std::nullopt},
                                                     {5, 1250000, 55, 66, std::nullopt}}));
    EXPECT_EQ(port_.BitRate(), 115200);
    // Six IDs at three rates are 18 probes. Each of the three servos found then costs one more
    // frame for its speed, because readSpeed is set.
    EXPECT_EQ(Frames(), 18u + 3u);
}

TEST_F(OnTheLine, TwoThreadsSharingTheLineNeverPutTwoFramesOnIt)
{
    // Both servos use the same rate, so the threads compete for the line alone and not over its
    // rate.
    Start({ServoAt(1, 625000), ServoAt(2, 625000)}, LineRules::Fast(200ms));
    // Atomic because both threads count into it. It is read after both have been joined.
    std::atomic<int> failures{0};
    const auto work = [&](int id) {
        for (int i = 0; i < 20; ++i) {
            if (!Session().ReadStretch({id, 625000}).ok())
                ++failures;
            if (Session().Move({id, 625000}, 7000 + i).status != Status::Ok)
                ++failures;
        }
    };
    std::thread first(work, 1);
    std::thread second(work, 2);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    // Every frame is answered before the next one arrives.
    sim::TraceKind expected = sim::TraceKind::FrameIn;
    std::size_t frames = 0;
    // The trace is walked only after the joins, when no thread adds to it any more. Entries of
    // other kinds are skipped, since only the order of frames and answers matters.
    for (const auto& entry : Line().Trace()) {
        if (entry.kind != sim::TraceKind::FrameIn && entry.kind != sim::TraceKind::AnswerOut)
            continue;
        EXPECT_EQ(entry.kind, expected) << entry.meaning;
        // The expectation flips after each entry, whatever was seen. With frame, frame, answer,
        // the second frame fails, and so does the answer after it, so one slip fails the rest of
        // the trace and the first failure is the one to look at.
        expected = expected == sim::TraceKind::FrameIn ? sim::TraceKind::AnswerOut : sim::TraceKind::FrameIn;
        frames += entry.kind == sim::TraceKind::FrameIn ? 1 : 0;
    }
    // Two threads, 20 rounds, two commands a round: 80 frames. This also guards the loop above,
    // which would find nothing wrong in an empty trace.
    EXPECT_EQ(frames, 80u);
}

}  // namespace
}  // namespace torvane::session
