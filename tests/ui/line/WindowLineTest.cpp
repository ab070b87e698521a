// The window's line end to end: the servo session through the transaction
// gate, over the window's port and its serial component on a pseudo-terminal,
// with the virtual servo on the other end; and the gate's rules: "[com]"
// around each transaction, one operation at a time, skipped ticks, the drag
// rule, the receive time-out followed, a refused bit rate raised.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/CommX.h"
#include "platform/PortDirectory.h"
#include "servo/Commands.h"
#include "servo/Frames.h"
#include "servo/ParameterTable.h"
#include "servo/RateTable.h"
#include "sim/ServoLine.h"
#include "ui/line/SliderDrag.h"
#include "ui/line/TransactionGate.h"

namespace torvane::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using session::ServoSession;

using servo::Status;

constexpr int kServoId = 5;

std::filesystem::path MakeTempDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "torvane-line-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    return pattern;
}

std::size_t CountTrace(const sim::ServoLine& line, sim::TraceKind kind)
{
    std::size_t count = 0;
    for (const auto& entry : line.Trace())
        count += entry.kind == kind ? 1 : 0;
    return count;
}

// Every transaction's frame and the bytes that came, as a monitor sees them.
class Monitor : public servo::LineListener {
public:
    void TransactionFinished(const servo::TransactionRecord& record) override
    {
        received.push_back(servo::Bytes(record.received.begin(), record.received.end()));
    }
    std::vector<servo::Bytes> received;
};

// One servo with ID 5 at a rate of the table, the window's port set up as the
// window sets it up, and the gate over it.
class WindowLine : public ::testing::Test {
protected:
    void Start(std::size_t rateIndex, bool noWireDelay = true)
    {
        sim::LineOptions options;
        options.portMapDirectory = directory_;
        options.noWireDelay = noWireDelay;
        options.servos = {sim::ServoConfig{}};
        options.servos[0].id = kServoId;
        options.servos[0].rateCode = servo::kRateTable[rateIndex].rateCode;
        line_ = std::make_unique<sim::ServoLine>(options);

        comm_.SetPortMapDirectory(directory_);
        comm_.SetPortNo(*platform::PortNumberOfName(line_->PortName()));
        comm_.SetBitRate(115200);
        comm_.SetCharSize(8);
        comm_.SetParityBit(comm::cpbEven);
        comm_.SetStopBit(comm::csb2);
        comm_.SetFlowCtrl(comm::cfcNone);
        comm_.SetTimeOutReceive(1000);
        comm_.OpenPort();
    }

    void TearDown() override
    {
        comm_.ClosePort();
        line_.reset();
        std::filesystem::remove_all(directory_);
    }

    sim::ServoLine& Line() { return *line_; }
    std::size_t Frames() const { return CountTrace(*line_, sim::TraceKind::FrameIn); }

    std::filesystem::path directory_ = MakeTempDirectory();
    std::unique_ptr<sim::ServoLine> line_;
    comm::TCommX comm_;
    bool busy_ = false;
    std::vector<bool> captions_;  // true: "[com]" shown, false: the bare title back
    int pauses_ = 0;
    TransactionGate gate_{comm_, [this](bool running) { captions_.push_back(running); },
                          [this](std::chrono::milliseconds) { ++pauses_; }};
};

class EveryRate : public WindowLine, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryRate, EveryOperationWorks)
{
    const std::size_t rateIndex = GetParam();
    Start(rateIndex);
    const session::ServoAddress servo{kServoId, servo::kRateTable[rateIndex].bitsPerSecond};

    const auto answer = gate_.Run([&](ServoSession& s) {
        s.Line().SetBitRate(servo.bitRate);
        return servo::ReadServoId(s.Line());
    });
    ASSERT_TRUE(answer.ok()) << servo::Describe(answer.status);
    EXPECT_EQ(servo::IdOfAnswer(answer.value), kServoId);
    EXPECT_EQ(gate_.Run([&](ServoSession& s) { return s.Move(servo, 7500); }).value, 7500);
    ASSERT_EQ(gate_.Run([&](ServoSession& s) { return s.WriteStretch(servo, 40); }), Status::Ok);
    EXPECT_EQ(gate_.Run([&](ServoSession& s) { return s.ReadStretch(servo); }).value, 40);
    ASSERT_EQ(gate_.Run([&](ServoSession& s) { return s.WriteSpeed(servo, 90); }), Status::Ok);
    EXPECT_EQ(gate_.Run([&](ServoSession& s) { return s.ReadSpeed(servo); }).value, 90);

    const auto block = gate_.Run([&](ServoSession& s) { return s.ReadBlock(servo); });
    ASSERT_TRUE(block.ok());
    EXPECT_TRUE(servo::IsBlockWritable(block.value));
    servo::ParameterValues values = servo::ClampedToControls(servo::DecodeBlock(block.value));
    values.Set(servo::ParameterNamed("punch"), 7);
    values.Clear(servo::ParameterNamed("offset"));
    values.Clear(servo::ParameterNamed("version"));
    const session::BlockWrite program = gate_.Run([&](ServoSession& s) { return s.Program(servo, values); });
    ASSERT_EQ(program.outcome, session::WriteOutcome::Done);
    servo::ParameterBlock expected = block.value;
    servo::EncodeBlock(expected, values);
    const sim::ServoState state = Line().Servo(0);
    EXPECT_TRUE(std::equal(state.block.begin(), state.block.end(), expected.Bytes().begin()));

    const auto id = gate_.Run([&](ServoSession& s) { return s.WriteId(servo.bitRate, 12); });
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id.value, 12);
    EXPECT_EQ(Line().Servo(0).id, 12);
    EXPECT_EQ(pauses_, 2);
    EXPECT_FALSE(captions_.back());
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryRate, ::testing::Values(0u, 1u, 2u),
                         [](const auto& info) { return std::to_string(servo::kRateTable[info.param].bitsPerSecond); });

TEST_F(WindowLine, ProbeFindsAServoAt1250000AfterTwoSilentRates)
{
    Start(2);
    const auto probe = gate_.Run([](ServoSession& s) { return s.Probe(115200); });
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe.value.rateIndex, 2u);
    EXPECT_EQ(probe.value.id, kServoId);
    EXPECT_EQ(comm_.BitRate(), 1250000);
    EXPECT_EQ(Frames(), 3u);
    EXPECT_EQ(CountTrace(Line(), sim::TraceKind::AnswerOut), 1u);  // only at its own rate
}

TEST_F(WindowLine, BlockReadWaitsOneTimeOutAndSeesTheLastWrite)
{
    Start(0, false);
    const session::ServoAddress servo{kServoId, 115200};
    const auto start = Clock::now();
    auto block = gate_.Run([&](ServoSession& s) { return s.ReadBlock(servo); });
    const auto elapsed = Clock::now() - start;
    ASSERT_TRUE(block.ok());
    EXPECT_GE(elapsed, 950ms);
    EXPECT_LT(elapsed, 5s);

    ASSERT_EQ(gate_.Run([&](ServoSession& s) { return s.WriteOffset(servo, 240); }).outcome,
              session::WriteOutcome::Done);
    block = gate_.Run([&](ServoSession& s) { return s.ReadBlock(servo); });
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(servo::DecodeParameter(block.value, servo::ParameterNamed("offset")), 240);
    const sim::ServoState state = Line().Servo(0);
    EXPECT_TRUE(std::equal(state.block.begin(), state.block.end(), block.value.Bytes().begin()));
}

// "[com]" from the start of each transaction to its end, a block read showing
// it twice, a closed port too; an operation refused shows nothing.
TEST_F(WindowLine, TheCaptionShowsEachTransaction)
{
    Start(0);
    const session::ServoAddress servo{kServoId, 115200};
    ASSERT_TRUE(gate_.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); }).ok());
    EXPECT_EQ(captions_, (std::vector<bool>{true, false}));
    captions_.clear();
    ASSERT_TRUE(gate_.Run([&](ServoSession& s) { return s.ReadBlock(servo); }).ok());
    EXPECT_EQ(captions_, (std::vector<bool>{true, false, true, false}));
    captions_.clear();
    comm_.ClosePort();
    EXPECT_EQ(gate_.Run([&](ServoSession& s) { return s.ReadStretch(servo); }).status, Status::PortClosed);
    EXPECT_EQ(captions_, (std::vector<bool>{true, false}));
}

// From a timer that fires during the wait, as the event loop runs it: another
// operation is refused as busy and a tick is skipped; neither reaches the line
// or the caption.
TEST_F(WindowLine, NoAnswerFailsAndNothingAskedForDuringTheWaitReachesTheLine)
{
    Start(0);
    Line().SetFault(sim::Fault::NoAnswer);
    const session::ServoAddress servo{kServoId, 115200};
    servo::Result<int> nested{Status::Ok, 1};
    bool ticked = true;
    bool inTransaction = false;
    QTimer::singleShot(50, [&] {
        inTransaction = gate_.InTransaction();
        nested = gate_.Run([&](ServoSession& s) { return s.Move(servo, 0); });
        ticked = gate_.Tick([](ServoSession& s) { return s.FollowTick(kServoId); }).has_value();
    });
    const auto answer = gate_.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); });
    EXPECT_EQ(answer.status, Status::NoAnswer);
    EXPECT_TRUE(inTransaction);
    EXPECT_EQ(nested.status, Status::Busy);
    EXPECT_FALSE(ticked);
    EXPECT_EQ(Frames(), 1u);
    EXPECT_EQ(captions_, (std::vector<bool>{true, false}));
    EXPECT_FALSE(gate_.InTransaction());
    EXPECT_FALSE(gate_.OperationRuns());
    // Afterwards the line is free again.
    Line().SetFault(sim::Fault::None);
    EXPECT_TRUE(gate_.Tick([](ServoSession& s) { return s.FollowTick(kServoId); }).has_value());
}

TEST_F(WindowLine, ShortAnswerFails)
{
    Start(0);
    Line().SetFault(sim::Fault::ShortAnswer);
    EXPECT_EQ(gate_.Run([](ServoSession& s) { return s.ReadStretch({kServoId, 115200}); }).status, Status::ShortAnswer);
}

TEST_F(WindowLine, LongBlockAnswerIsRefusedWithoutASecondRead)
{
    Start(0);
    Monitor monitor;
    gate_.AddListener(monitor);
    Line().SetFault(sim::Fault::LongAnswer);
    EXPECT_EQ(gate_.Run([](ServoSession& s) { return s.ReadBlock({kServoId, 115200}); }).status, Status::LongAnswer);
    ASSERT_EQ(monitor.received.size(), 1u);
    EXPECT_EQ(monitor.received[0].size(), 65u);  // what the first read asked for
    EXPECT_EQ(Frames(), 1u);
    // A longer answer to a short command is cut and accepted.
    EXPECT_TRUE(gate_.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); }).ok());
    EXPECT_EQ(monitor.received.back().size(), 5u);
    gate_.RemoveListener(monitor);
}

TEST_F(WindowLine, AnEchoThatDiffersIsAccepted)
{
    Start(0);
    Line().SetFault(sim::Fault::WrongEcho);
    EXPECT_TRUE(gate_.Run([](ServoSession& s) { return s.Move({kServoId, 115200}, 7500); }).ok());
}

TEST_F(WindowLine, UnplugDuringTheWaitFailsTheCommand)
{
    Start(0);
    Line().SetFault(sim::Fault::Unplug);
    const auto start = Clock::now();
    EXPECT_FALSE(gate_.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); }).ok());
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_FALSE(gate_.InTransaction());
    EXPECT_FALSE(captions_.back());
}

// The window's receive time-out is the component's TimeOutReceive, whenever it
// is changed: a silent servo costs that, not the 1000 ms the line began with.
TEST_F(WindowLine, EachReadWaitsTheComponentsReceiveTimeOut)
{
    Start(0);
    Line().SetFault(sim::Fault::NoAnswer);
    comm_.SetTimeOutReceive(100);
    const auto start = Clock::now();
    EXPECT_EQ(gate_.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); }).status, Status::NoAnswer);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 90ms);
    EXPECT_LT(elapsed, 1000ms);
}

// A rate the device refuses is raised after the operation as the component's
// own error, and leaves no operation open; the gate works again afterwards.
TEST_F(WindowLine, ARefusedBitRateIsRaisedAsTheComponentsErrorAndLeavesTheGateFree)
{
    Start(0);
    Line().Unplug();  // the port's device is gone: setting its bit rate fails
    EXPECT_THROW(gate_.Run([](ServoSession& s) { return s.Line().SetBitRate(625000); }), comm::ECommError);
    EXPECT_THROW(gate_.Run([](ServoSession& s) { return s.Probe(115200); }), comm::ECommError);
    EXPECT_FALSE(gate_.OperationRuns());
    EXPECT_FALSE(gate_.InTransaction());

    Line().Replug();
    comm_.ClosePort();
    comm_.OpenPort();
    EXPECT_TRUE(gate_.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); }).ok());
}

// The drag rule: a step that comes while a drag's work runs is put back, not
// worked; the flag is clear again on every way out.
TEST_F(WindowLine, ADragStepWhileAnotherDragWorksIsDropped)
{
    std::vector<std::string> done;
    const auto dropped = [&] { done.push_back("dropped"); };
    const auto droppedInside = [&] { done.push_back("dropped inside"); };
    RunDragStep(busy_, dropped, [&] {
        EXPECT_TRUE(busy_);
        RunDragStep(busy_, droppedInside, [&] { done.push_back("worked inside"); });
        done.push_back("worked");
    });
    EXPECT_EQ(done, (std::vector<std::string>{"dropped inside", "worked"}));
    EXPECT_FALSE(busy_);
    const auto nothing = [] {};
    const auto refusedRate = [] { throw std::runtime_error("rate refused"); };
    EXPECT_THROW(RunDragStep(busy_, nothing, refusedRate), std::runtime_error);
    EXPECT_FALSE(busy_);
}

// The window is disabled while the work runs and enabled again afterwards,
// also when the work fails.
TEST_F(WindowLine, WorkWithTheWindowDisabled)
{
    QWidget window;
    bool enabledDuringWork = true;
    gate_.WithWindowDisabled(window, [&] { enabledDuringWork = window.isEnabled(); });
    EXPECT_FALSE(enabledDuringWork);
    EXPECT_TRUE(window.isEnabled());
    EXPECT_THROW(gate_.WithWindowDisabled(window, [] { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_TRUE(window.isEnabled());
}

}  // namespace
}  // namespace torvane::ui

int main(int argc, char** argv)
{
    // The test list is read by running this program outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
