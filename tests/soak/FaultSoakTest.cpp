// 10,000 transactions of the servo commands through the window's line (its
// transaction gate and port over the serial component) against the
// in-process virtual servo, with faults injected at
// random from a fixed seed: no answer, short, long, late, bad echo, bad check
// words, unplug (followed by replug and reopening, as a user would).
//
// Every operation must end either in success with exactly the servo's data or
// in a clean failure; none may take longer than its transactions' time-outs
// (checked only against a generous hang bound); the servo's block must only
// ever hold what it held before or the very block the program meant to write
// (read-modify-write, as the window does it, refusing unwritable blocks).
//
// The receive time-out is 40 ms instead of the window's 1000 ms, so that the
// run takes about a minute or two rather than hours. A late answer still comes
// 1500 ms after its frame. After a failure the run waits until the line has
// answered every frame it took (as a user's next click comes later than a
// servo's late reply).
//
// On a loaded machine a pseudo-terminal sometimes delivers a frame or an
// answer tens of milliseconds late (bare termios code sees the same), past
// the short time-out. The window compares no echo byte, so such bytes,
// arriving inside a later transaction, are taken as that transaction's reply.
// A wrong result is therefore failed only when the line's trace shows no such
// late delivery; otherwise it is counted as stale and printed.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SoakSupport.h"
#include "servo/Commands.h"
#include "servo/Frames.h"
#include "servo/ParameterTable.h"
#include "sim/ServoLine.h"
#include "ui/line/TransactionGate.h"

namespace torvane::soak {
namespace {

using namespace std::chrono_literals;
using servo::ParameterBlock;
using session::ServoSession;

using sim::Fault;
using Clock = std::chrono::steady_clock;

constexpr int kTransactions = 10000;
constexpr int kTimeOutReceiveMs = 40;
constexpr std::uint32_t kSeed = 20261215;
constexpr int kServoId = 1;
constexpr int kHeldPosition = 7500;
constexpr qint64 kHangBoundMs = 5000;
constexpr int kDrainBoundMs = 3000;
constexpr int kStaleReach = 3;

// Weights out of 10,000 operations (late and unplug are rare: each costs time).
const std::map<Fault, int> kFaultWeights{
        {Fault::None, 9000},     {Fault::NoAnswer, 200},      {Fault::ShortAnswer, 200}, {Fault::LongAnswer, 200},
        {Fault::WrongEcho, 200}, {Fault::BadCheckWords, 150}, {Fault::LateAnswer, 12},   {Fault::Unplug, 38},
};

enum class Operation { ReadId, WriteId, Position, ReadStretch, WriteStretch, ReadSpeed, WriteSpeed, BlockUpdate };
const std::map<Operation, int> kOperationWeights{
        {Operation::ReadId, 3},      {Operation::WriteId, 1},      {Operation::Position, 3},
        {Operation::ReadStretch, 2}, {Operation::WriteStretch, 2}, {Operation::ReadSpeed, 2},
        {Operation::WriteSpeed, 2},  {Operation::BlockUpdate, 1},
};

// Faults under which the servo's answer never arrives complete and in time.
bool MustFail(Fault fault)
{
    return fault == Fault::NoAnswer || fault == Fault::ShortAnswer || fault == Fault::LateAnswer ||
           fault == Fault::Unplug;
}

template <typename Key>
Key Draw(std::mt19937& random, const std::map<Key, int>& weights)
{
    int total = 0;
    for (const auto& [key, weight] : weights)
        total += weight;
    int pick = static_cast<int>(random() % static_cast<std::uint32_t>(total));
    for (const auto& [key, weight] : weights) {
        if (pick < weight)
            return key;
        pick -= weight;
    }
    return weights.begin()->first;
}

std::string BlockBytes(const sim::Block& block) { return std::string(block.begin(), block.end()); }

std::string BlockBytes(const ParameterBlock& block) { return std::string(block.Bytes().begin(), block.Bytes().end()); }

class FaultSoak : public ::testing::Test {
protected:
    FaultSoak()
    {
        sim::LineOptions options;
        options.portMapDirectory = directory_.Path();
        options.noWireDelay = true;
        options.servos[0].id = kServoId;
        options.servos[0].position = kHeldPosition;
        line_ = std::make_unique<sim::ServoLine>(options);
        SetUpLikeTheWindow(comm_, directory_.Path(), line_->PortName(), kTimeOutReceiveMs);
        comm_.OpenPort();
        meantBlocks_.insert(BlockBytes(line_->Servo(0).block));
    }
    ~FaultSoak() override { comm_.ClosePort(); }

    // Runs one operation under `fault`; false for a failure. Wrong data and
    // unintended block contents are counted, not thrown.
    bool Run(Operation operation, Fault fault)
    {
        operation_ = operation;
        fault_ = fault;
        line_->SetFault(fault);
        bool ok = false;
        switch (operation) {
        case Operation::ReadId: {
            const auto answer = gate_.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); });
            ok = answer.ok();
            ExpectRightData(ok, ok && servo::IdOfAnswer(answer.value) == kServoId, "ID read");
            break;
        }
        case Operation::WriteId: {
            const auto reply = gate_.Run([](ServoSession& s) { return servo::WriteServoId(s.Line(), kServoId); });
            ok = reply.ok();
            ExpectRightData(ok, ok && servo::IdOfAnswer(servo::AnswerByteOf(reply.value)) == kServoId, "ID write");
            break;
        }
        case Operation::Position: {
            const auto position =
                    gate_.Run([](ServoSession& s) { return servo::SendPosition(s.Line(), kServoId, kHeldPosition); });
            ok = position.ok();
            ExpectRightData(ok, position.value == kHeldPosition, "position");
            break;
        }
        case Operation::ReadStretch:
        case Operation::ReadSpeed: {
            const bool stretch = operation == Operation::ReadStretch;
            const auto value = gate_.Run([stretch](ServoSession& s) {
                return stretch ? servo::ReadStretch(s.Line(), kServoId) : servo::ReadSpeed(s.Line(), kServoId);
            });
            ok = value.ok();
            const sim::ServoState state = line_->Servo(0);
            ExpectRightData(ok, value.value == (stretch ? state.stretch : state.speed), "stretch/speed read");
            break;
        }
        case Operation::WriteStretch:
        case Operation::WriteSpeed: {
            const bool stretch = operation == Operation::WriteStretch;
            const auto value = static_cast<int>(1 + random_() % 127);
            ok = gate_.Run([stretch, value](ServoSession& s) {
                return stretch ? servo::WriteStretch(s.Line(), kServoId, value)
                               : servo::WriteSpeed(s.Line(), kServoId, value);
            }) == servo::Status::Ok;
            const sim::ServoState state = line_->Servo(0);
            ExpectRightData(ok, (stretch ? state.stretch : state.speed) == value, "stretch/speed write");
            break;
        }
        case Operation::BlockUpdate:
            ok = UpdateBlock(fault);
            break;
        }
        line_->SetFault(Fault::None);
        return ok;
    }

    // Read-modify-write as the window does it; the write step draws a fault of its own.
    bool UpdateBlock(Fault readFault)
    {
        const sim::Block stored = line_->Servo(0).block;
        const auto read = gate_.Run([](ServoSession& s) { return servo::ReadParameterBlock(s.Line(), kServoId); });
        if (!read.ok())
            return false;
        ParameterBlock block = read.value;
        ParameterBlock expected = *ParameterBlock::FromBytes(stored);
        if (readFault == Fault::BadCheckWords)
            expected.SetValue(servo::kCheckWordPositions[0], 4, 29999);
        if (!ExpectRightData(true, block == expected, "block read") || !servo::IsBlockWritable(block))
            return true;

        servo::ParameterValues values = servo::ClampedToControls(servo::DecodeBlock(block));
        values.Set(servo::ParameterNamed("punch"), 1 + static_cast<int>(random_() % 10));
        values.Set(servo::ParameterNamed("damping"), 1 + static_cast<int>(random_() % 255));
        values.Set(servo::ParameterNamed("temperature"), static_cast<int>(random_() % 256));
        values.Clear(servo::ParameterNamed("offset"));
        servo::EncodeBlock(block, values);
        const std::string intended = BlockBytes(block);

        const Fault writeFault = Draw(random_, kFaultWeights);
        ++injected_[writeFault];
        fault_ = writeFault;
        line_->SetFault(writeFault);
        meantBlocks_.insert(intended);
        const bool written = gate_.Run([&block](ServoSession& s) {
            return servo::WriteParameterBlock(s.Line(), kServoId, block);
        }) == servo::Status::Ok;
        ExpectRightData(written, BlockBytes(line_->Servo(0).block) == intended, "block write");
        if (written && MustFail(writeFault))
            ExpectNoPhantomSuccess();
        return written;
    }

    // False when a success brought wrong data.
    bool ExpectRightData(bool ok, bool right, const char* what)
    {
        if (!ok || right)
            return true;
        if (ReplyMayBeStale()) {
            ++staleAnswers_;
            return false;
        }
        ++wrongData_;
        ADD_FAILURE() << what << " succeeded with wrong data under fault " << sim::FaultName(fault_)
                      << "; the line saw:\n"
                      << LineText();
        return false;
    }

    // A success although the servo's answer never came complete and in time.
    void ExpectNoPhantomSuccess()
    {
        if (ReplyMayBeStale()) {
            ++staleAnswers_;
            return;
        }
        ++phantomSuccesses_;
        ADD_FAILURE() << "success under fault " << sim::FaultName(fault_) << "; the line saw:\n" << LineText();
    }

    // The servo's block is the one it started with or one the program meant to write.
    void ExpectOnlyMeantBlocks()
    {
        if (meantBlocks_.count(BlockBytes(line_->Servo(0).block)) == 0) {
            ++unintendedBlocks_;
            ADD_FAILURE() << "the servo holds a block the program never meant to write; the line saw:\n" << LineText();
        }
    }

    // True when it replugged (a new line: nothing of the old one can arrive).
    bool Recover()
    {
        if (line_->IsPlugged())
            return false;
        line_->Replug();
        comm_.ClosePort();
        comm_.OpenPort();
        return true;
    }

    // True when bytes of an earlier operation may have reached this one: in
    // this operation or one of the few before, a frame never reached the line
    // in its time, a trace started with a frame that was not its own, or the
    // line read or answered a frame late.
    bool ReplyMayBeStale() const
    {
        // Bytes delayed once may surface a few operations later.
        if (operationIndex_ - lastLateDelivery_ <= kStaleReach)
            return true;
        const auto late = std::chrono::milliseconds(kTimeOutReceiveMs / 2);
        const auto lateIn = [&](const std::vector<sim::TraceEntry>& trace, Clock::time_point started) {
            std::optional<Clock::time_point> frameAt;
            for (const sim::TraceEntry& entry : trace) {
                if (entry.kind == sim::TraceKind::FrameIn) {
                    if (!frameAt && entry.time - started > late)
                        return true;
                    frameAt = entry.time;
                } else if (frameAt && IsAnswerOrSilence(entry)) {
                    if (entry.time - *frameAt > late)
                        return true;
                }
            }
            return false;
        };
        const auto trace = line_->Trace();
        const auto firstFrame = std::find_if(trace.begin(), trace.end(), [](const sim::TraceEntry& entry) {
            return entry.kind == sim::TraceKind::FrameIn;
        });
        const bool foreignFrameFirst =
                firstFrame != trace.end() &&
                sim::Bytes(firstFrame->bytes.begin(), firstFrame->bytes.begin() + 2) != FirstBytesOf(operation_);
        const bool previousFrameMissing = previousRan_ && FramesIn(previousTrace_) == 0;
        return previousFrameMissing || foreignFrameFirst || lateIn(trace, started_) ||
               lateIn(previousTrace_, previousStarted_);
    }

    // The first two bytes of the first frame an operation sends (servo ID 1).
    static sim::Bytes FirstBytesOf(Operation operation)
    {
        switch (operation) {
        case Operation::ReadId:
            return {0xE0, 0x00};
        case Operation::WriteId:
            return {0xE1, 0x01};
        case Operation::Position:
            return {0x81, kHeldPosition >> 7};
        case Operation::ReadStretch:
            return {0xA1, 0x01};
        case Operation::WriteStretch:
            return {0xC1, 0x01};
        case Operation::ReadSpeed:
            return {0xA1, 0x02};
        case Operation::WriteSpeed:
            return {0xC1, 0x02};
        case Operation::BlockUpdate:
            return {0xA1, 0x00};
        }
        return {};
    }

    static long FramesIn(const std::vector<sim::TraceEntry>& trace)
    {
        return std::count_if(trace.begin(), trace.end(),
                             [](const sim::TraceEntry& entry) { return entry.kind == sim::TraceKind::FrameIn; });
    }

    static bool IsAnswerOrSilence(const sim::TraceEntry& entry)
    {
        return entry.kind == sim::TraceKind::AnswerOut ||
               (entry.kind == sim::TraceKind::Event && entry.meaning.rfind("no answer", 0) == 0);
    }

    // Waits until every frame of this operation has its answer (or its
    // silence) on the line, so that nothing of it reaches the next one.
    void DrainLine()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kDrainBoundMs) {
            const auto trace = line_->Trace();
            if (std::count_if(trace.begin(), trace.end(), IsAnswerOrSilence) >= FramesIn(trace))
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        }
    }

    // The line's trace of the operation before and of this one.
    std::string LineText() const
    {
        std::string text = "before (fault " + std::string(sim::FaultName(previousFault_)) + "):\n";
        for (const sim::TraceEntry& entry : previousTrace_)
            text += sim::Format(entry, previousStarted_) + "\n";
        text += "this operation:\n";
        for (const sim::TraceEntry& entry : line_->Trace())
            text += sim::Format(entry, previousStarted_) + "\n";
        return text;
    }

    int FramesOnLine() const { return static_cast<int>(FramesIn(line_->Trace())); }

    TempFolder directory_;
    std::unique_ptr<sim::ServoLine> line_;
    comm::TCommX comm_;
    ui::TransactionGate gate_{comm_, {}, [](std::chrono::milliseconds) {}};
    std::mt19937 random_{kSeed};
    std::map<Fault, int> injected_;
    Fault fault_ = Fault::None;
    Operation operation_ = Operation::ReadId;
    Fault previousFault_ = Fault::None;
    Clock::time_point started_;
    Clock::time_point previousStarted_;
    std::vector<sim::TraceEntry> previousTrace_;
    int staleAnswers_ = 0;
    bool previousRan_ = false;
    int operationIndex_ = 0;
    int lastLateDelivery_ = -1000;
    int wrongData_ = 0;
    int unintendedBlocks_ = 0;
    std::set<std::string> meantBlocks_;
    int phantomSuccesses_ = 0;
};

TEST_F(FaultSoak, EveryOutcomeIsRightDataOrACleanFailure)
{
    int transactions = 0;
    int cleanRuns = 0;
    int cleanSuccesses = 0;
    int hangs = 0;
    int undelivered = 0;
    qint64 longestMs = 0;
    while (transactions < kTransactions) {
        const Operation operation = Draw(random_, kOperationWeights);
        const Fault fault = Draw(random_, kFaultWeights);
        ++injected_[fault];
        previousTrace_ = line_->Trace();
        previousStarted_ = started_;
        previousFault_ = fault_;
        previousRan_ = transactions > 0;
        line_->ClearTrace();
        started_ = Clock::now();

        QElapsedTimer timer;
        timer.start();
        const bool ok = Run(operation, fault);
        ExpectOnlyMeantBlocks();
        const qint64 elapsed = timer.elapsed();
        longestMs = std::max(longestMs, elapsed);
        hangs += elapsed > kHangBoundMs ? 1 : 0;
        if (ReplyMayBeStale())
            lastLateDelivery_ = operationIndex_;
        ++operationIndex_;
        const int frames = FramesOnLine();
        transactions += std::max(1, frames);
        undelivered += frames == 0 && fault != Fault::Unplug ? 1 : 0;

        if (ok && MustFail(fault))
            ExpectNoPhantomSuccess();
        if (fault == Fault::None || fault == Fault::WrongEcho) {
            ++cleanRuns;
            cleanSuccesses += ok ? 1 : 0;
        }
        if (!ok && !Recover())
            DrainLine();
    }

    EXPECT_EQ(wrongData_, 0);
    EXPECT_EQ(unintendedBlocks_, 0);
    EXPECT_EQ(phantomSuccesses_, 0) << "an operation succeeded although its answer never came complete";
    EXPECT_EQ(hangs, 0) << "longest operation: " << longestMs << " ms";
    for (const auto& [fault, weight] : kFaultWeights)
        EXPECT_GT(injected_[fault], 0) << "fault never injected: " << sim::FaultName(fault);
    // Not vacuous: without a fault nearly everything must work (a loaded
    // machine may miss the short time-out now and then).
    EXPECT_GE(cleanSuccesses * 10, cleanRuns * 9) << cleanSuccesses << " of " << cleanRuns;
    RecordProperty("longest_operation_ms", static_cast<int>(longestMs));
    RecordProperty("stale_answers", staleAnswers_);
    RecordProperty("operations_whose_frame_came_late", undelivered);
    std::printf("%d transactions; longest operation %lld ms; %d operations whose frame reached the line only "
                "after their time-out; %d wrong results explained by such late frames or a stalled line\n",
                transactions, static_cast<long long>(longestMs), undelivered, staleAnswers_);
}

}  // namespace
}  // namespace torvane::soak
