// The session's workflows on a scripted port, in the window's style: what
// each sends, the outcome it names, what it reports after a failing step,
// and the check-word guard in front of every block write.
#include <gtest/gtest.h>

#include <thread>

#include "RecordingListener.h"
#include "ScriptedPort.h"
#include "ServoReplies.h"
#include "servo/session/ServoSession.h"

namespace torvane::session {

using servo::BlockReadFrame;
using servo::Bytes;
using servo::EncodeParameter;
using servo::FactoryDefaults;
using servo::IdReadFrame;
using servo::kSpeedSub;
using servo::kStretchSub;
using servo::LineRules;
using servo::LiveReadFrame;
using servo::OffsetStep;
using servo::ParameterBlock;
using servo::ParameterNamed;
using servo::ParameterValues;
using servo::PositionFrame;
using servo::Status;
using servo::VersionOf;

namespace {

using namespace servo::testing;

constexpr int kId = 5;
// The rate differs from the 115200 a ScriptedPort starts at, so a test that finds the port at
// 625000 has seen the session set it from this address.
constexpr ServoAddress kServo{kId, 625000};

// Fixture with one session under the window's line rules. Tests that run a table of cases build
// their own port and session inside the loop, hiding these members, so no scripted answer or
// recorded write carries over from one case to the next.
class SessionTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the session's line exists by the time the
    // listener is attached to it.
    SessionTest() { session.Line().SetListener(&listener); }

    // Parses the last frame sent as a block write: two leading bytes are dropped and the remaining
    // 58 of the 60 are the block. Call it only after a block write was the last thing sent; an
    // empty write list or a frame of another length would make the dereference invalid.
    ParameterBlock WrittenBlock() const
    {
        const Bytes& frame = port.writes.back();
        return *ParameterBlock::FromBytes(std::span(frame).subspan(2));
    }
    // Tells block writes from other frames by their length alone, 60 bytes. A change of frame size
    // must be made here and in the guard test below, or the counts silently become zero.
    std::size_t BlockWrites() const
    {
        return static_cast<std::size_t>(
                std::count_if(port.writes.begin(), port.writes.end(), [](const Bytes& w) { return w.size() == 60; }));
    }

    ScriptedPort port;
    RecordingListener listener;
    int pauses = 0;
    // Must stay declared after the port it refers to, so that it is built later and destroyed
    // earlier. The pause function counts calls instead of sleeping, which keeps the tests fast and
    // lets them check how often a pause was asked for.
    ServoSession session{port, LineRules::Window(), [this](std::chrono::milliseconds) { ++pauses; }};
    ParameterBlock block = GoodBlock();
};

// ---- detection and reading ---------------------------------------------------

TEST_F(SessionTest, DetectionFindsRateAndIdThenReadsEverything)
{
    port.Silence();  // 115200
    port.Answer(IdReply(kId));
    // Scripts two replies, since under the window's rules one block read sends the read frame
    // twice, as the expected writes below show.
    AnswerWindowBlockRead(port, kId, block);
    port.Answer(PositionReply(kId, 0, 7503));
    port.Answer(LiveReadReply(kId, kStretchSub, 40));
    port.Answer(LiveReadReply(kId, kSpeedSub, 90));

    // The argument is the rate to fall back to when nothing is found. Here a servo is found at
    // 625000, so the port must end there and not at 115200.
    const Detection found = session.Detect(115200);
    // ASSERT rather than EXPECT, because the next lines dereference the probe.
    ASSERT_TRUE(found.probe);
    EXPECT_EQ(found.probe->rateIndex, 1u);
    EXPECT_EQ(found.probe->id, kId);
    EXPECT_EQ(found.reading.outcome, ReadOutcome::Read);
    EXPECT_EQ(found.reading.block, block);
    EXPECT_EQ(found.reading.live.position, 7503);
    EXPECT_EQ(found.reading.live.stretch, 40);
    EXPECT_EQ(found.reading.live.speed, 90);
    EXPECT_EQ(port.bitRate, 625000);
    // The position comes from the free request, a position frame with value 0, so a full detection
    // also sends the servo that request. The order is ID, block twice, position, stretch, speed.
    EXPECT_EQ(port.writes, (std::vector<Bytes>{IdReadFrame(), IdReadFrame(), BlockReadFrame(kId), BlockReadFrame(kId),
                                               PositionFrame(kId, 0), LiveReadFrame(kId, kStretchSub),
                                               LiveReadFrame(kId, kSpeedSub)}));
}

// Each case cuts the script short after a number of answers; the port stays silent from there on,
// and everything learnt up to that point must still be in the result.
TEST_F(SessionTest, DetectionReportsWhatItLearntBeforeAStepFailed)
{
    struct Case {
        const char* name;
        // One ID reply, then two block replies, then position and stretch. So 3 means the block
        // was read and the free request is the first to go unanswered.
        int answered;  // script entries the servo answers, in the order of a full detection
        bool slave;
        ReadOutcome outcome;
        bool probe, read, position, stretch, speed;
        // Counts the unanswered frame too. With no answer at all it is one ID read at each of
        // three rates. With a failing block read it is one ID read plus two block reads, the
        // second being sent although the first got nothing.
        std::size_t writes;
    };
    const Case cases[] = {
            {"nothing answers", 0, false, ReadOutcome::Failed, false, false, false, false, false, 3},
            {"block read fails", 1, false, ReadOutcome::Failed, true, false, false, false, false, 3},
            {"free request fails", 3, false, ReadOutcome::Failed, true, true, false, false, false, 4},
            {"speed read fails", 5, false, ReadOutcome::Failed, true, true, true, true, false, 6},
            {"slave", 3, true, ReadOutcome::ReadSlave, true, true, false, false, false, 3},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        ServoSession session(port, LineRules::Window(), [](std::chrono::milliseconds) {});
        ParameterBlock stored = GoodBlock();
        EncodeParameter(stored, ParameterNamed("slave"), c.slave ? 1 : 0);
        // There is no speed reply because no case gets that far. A case with more than 5 answers
        // would index past the end of this list.
        const std::vector<Bytes> answers{IdReply(kId), BlockReadReply(kId, stored), BlockReadReply(kId, stored),
                                         PositionReply(kId, 0, 7500), LiveReadReply(kId, kStretchSub, 40)};
        for (int i = 0; i < c.answered; ++i)
            port.Answer(answers[static_cast<std::size_t>(i)]);

        // The fallback is deliberately not 115200, the rate at which the servo answers, so the two
        // possible final rates can be told apart.
        const Detection found = session.Detect(625000);
        EXPECT_EQ(found.reading.outcome, c.outcome) << c.name;
        EXPECT_EQ(found.probe.has_value(), c.probe) << c.name;
        if (c.probe) {
            EXPECT_EQ(found.probe->bitRate, 115200) << c.name;
            EXPECT_EQ(found.probe->id, kId) << c.name;
        } else {
            EXPECT_EQ(port.bitRate, 625000) << c.name;  // back at the fallback rate
        }
        EXPECT_EQ(found.reading.block.has_value(), c.read) << c.name;
        EXPECT_EQ(found.reading.live.position.has_value(), c.position) << c.name;
        EXPECT_EQ(found.reading.live.stretch.has_value(), c.stretch) << c.name;
        EXPECT_EQ(found.reading.live.speed.has_value(), c.speed) << c.name;
        EXPECT_EQ(port.writes.size(), c.writes) << c.name;
        // A failed reading must also say why. The slave case stops early too, but that is an
        // outcome of its own, so its status is not checked here.
        if (c.outcome == ReadOutcome::Failed) {
            EXPECT_NE(found.reading.status, Status::Ok) << c.name;
        }
    }
}

// A slave's block is read as usual, but the reading ends there: the two writes are the doubled
// block read, with no free request and no live reads after it.
TEST_F(SessionTest, ReadingASlaveLeavesItsLiveValuesUnread)
{
    EncodeParameter(block, ParameterNamed("slave"), 1);
    AnswerWindowBlockRead(port, kId, block);
    const ServoReading reading = session.ReadAll(kServo);
    EXPECT_EQ(reading.outcome, ReadOutcome::ReadSlave);
    EXPECT_EQ(reading.block, block);
    EXPECT_EQ(port.writes.size(), 2u);
    // The rate is set before the first frame goes out; a read sent at the port's old rate would
    // not reach the servo.
    EXPECT_EQ(port.log.front(), "rate 625000");
}

// ---- steps told as they end ----------------------------------------------------

std::string Text(const std::optional<int>& value) { return value ? std::to_string(*value) : "-"; }

// Every frame as it starts, with what the steps told in between.
class StepLog : public servo::LineListener {
public:
    // Frames and step reports go into the same list, so their order relative to each other can be
    // compared. Two separate lists would lose it.
    std::vector<std::string> entries;

    void TransactionStarted(const servo::TransactionStart& start) override
    {
        entries.push_back(servo::DescribeFrame(start.frame));
    }

    // The callbacks hold a pointer to this log, so it has to outlive the operation they are passed
    // to and must not be moved meanwhile.
    StepListener Steps()
    {
        StepListener steps;
        steps.servoFound = [this](const servo::ProbeAnswer& found) {
            entries.push_back("found ID " + std::to_string(found.id) + " at " + std::to_string(found.bitRate));
        };
        steps.blockRead = [this](const ParameterBlock& block) {
            entries.push_back("block of version " + std::to_string(VersionOf(block)));
        };
        // Live values are told cumulatively, with a dash for what is not read yet: "live 7503 - -"
        // after the free request, then "live 7503 40 -" after the stretch read.
        steps.liveRead = [this](const LiveValues& live) {
            entries.push_back("live " + Text(live.position) + " " + Text(live.stretch) + " " + Text(live.speed));
        };
        steps.offsetStepped = [this](int offset) { entries.push_back("offset " + std::to_string(offset)); };
        return steps;
    }
};

TEST_F(SessionTest, AReadingTellsEachStepBeforeTheNextFrameGoesOut)
{
    const std::string version = "block of version " + std::to_string(VersionOf(block));
    ParameterBlock slave = block;
    EncodeParameter(slave, ParameterNamed("slave"), 1);
    struct Case {
        const char* name;
        bool detect;
        int answered;  // script entries the servo answers, in the order of a full detection
        // A reference, so the blocks named in the table must outlive it; both are declared before
        // it.
        const ParameterBlock& stored;
        std::vector<std::string> log;
    };
    // A step that fails tells nothing: in the failing cases the log ends with the frame that went
    // unanswered.
    const Case cases[] = {
            {"detection",
             true,
             6,
             block,
             {"ID read", "found ID 5 at 115200", "block read ID 5", "block read ID 5", version, "free request ID 5",
              "live 7503 - -", "stretch read ID 5", "live 7503 40 -", "speed read ID 5", "live 7503 40 90"}},
            {"detection, block read fails",
             true,
             1,
             block,
             {"ID read", "found ID 5 at 115200", "block read ID 5", "block read ID 5"}},
            {"detection, free request unanswered",
             true,
             3,
             block,
             {"ID read", "found ID 5 at 115200", "block read ID 5", "block read ID 5", version, "free request ID 5"}},
            {"reading a slave", false, 3, slave, {"block read ID 5", "block read ID 5", version}},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        StepLog log;
        ServoSession session(port, LineRules::Window(), [](std::chrono::milliseconds) {});
        session.Line().SetListener(&log);
        const std::vector<Bytes> answers{IdReply(kId),
                                         BlockReadReply(kId, c.stored),
                                         BlockReadReply(kId, c.stored),
                                         PositionReply(kId, 0, 7503),
                                         LiveReadReply(kId, kStretchSub, 40),
                                         LiveReadReply(kId, kSpeedSub, 90)};
        // A plain reading sends no ID read, so the ID reply at index 0 is skipped. The slave case
        // with 3 therefore scripts entries 1 and 2, the two block replies.
        for (int i = c.detect ? 0 : 1; i < c.answered; ++i)
            port.Answer(answers[static_cast<std::size_t>(i)]);

        if (c.detect)
            session.Detect(115200, log.Steps());
        else
            session.ReadAll(kServo, log.Steps());
        EXPECT_EQ(log.entries, c.log) << c.name;
    }
}

// The stepped offset is told once the block has been read and has passed the guard, but before the
// write. It is therefore told even when the write then fails, and not at all when the read fails
// or the check words are bad.
TEST_F(SessionTest, AnOffsetStepTellsTheSteppedOffsetBeforeTheBlockGoesBack)
{
    ParameterBlock garbled = block;
    // Spoils a check word, which makes the block unfit to be written back.
    garbled.SetValue(46, 4, 29999);
    struct Case {
        const char* name;
        // Empty means the block read is left unanswered.
        std::optional<ParameterBlock> read;
        bool written;
        std::vector<std::string> log;
    };
    const Case cases[] = {
            {"written", block, true, {"block read ID 5", "block read ID 5", "offset 221", "block write ID 5"}},
            {"write fails", block, false, {"block read ID 5", "block read ID 5", "offset 221", "block write ID 5"}},
            {"check words bad", garbled, false, {"block read ID 5", "block read ID 5"}},
            {"read fails", std::nullopt, false, {"block read ID 5", "block read ID 5"}},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        StepLog log;
        ServoSession session(port, LineRules::Window(), [](std::chrono::milliseconds) {});
        session.Line().SetListener(&log);
        if (c.read)
            AnswerWindowBlockRead(port, kId, *c.read);
        if (c.written)
            port.Answer(BlockWriteReply(kId, block));

        session.StepOffset(kServo, 220, OffsetStep::Up, log.Steps());
        EXPECT_EQ(log.entries, c.log) << c.name;
    }
}

// ---- block writes behind the guard ---------------------------------------------

TEST_F(SessionTest, ProgramWritesOnlyThePositionsOfItsValues)
{
    AnswerWindowBlockRead(port, kId, block);
    port.Answer(BlockWriteReply(kId, block));
    ParameterValues values;
    values.Set(ParameterNamed("stretch"), 60);
    values.Set(ParameterNamed("reverse"), 1);
    // The operation reads the block, changes it and writes it back whole, so values not named here
    // must come back exactly as they were read.
    const BlockWrite written = session.Program(kServo, values);
    EXPECT_EQ(written.outcome, WriteOutcome::Done);
    ParameterBlock expected = block;
    // Stretch is stored doubled: 60 becomes 120 in the two positions from 36.
    expected.SetValue(36, 2, 120);
    // Reverse is a single bit in a value shared with other settings, so the expected value keeps
    // the other bits and sets bit 0.
    expected.SetValue(14, 2, block.Value(14, 2) | 1);
    EXPECT_EQ(WrittenBlock(), expected);
    // The low bits of the command byte carry the servo's ID: 0xC0 plus 5.
    EXPECT_EQ(port.writes.back()[0], 0xC5);
    EXPECT_EQ(pauses, 1);
}

// Runs each operation that writes a block through the same four courses of events. A new operation
// of this kind belongs in this table, together with its name, so that the guard is checked for it
// too.
TEST_F(SessionTest, EveryBlockWriteNamesItsOutcomeAndPassesTheGuard)
{
    ParameterBlock garbled = GoodBlock();
    garbled.SetValue(46, 4, 29999);
    ParameterValues values;
    values.Set(ParameterNamed("punch"), 3);
    const std::function<BlockWrite(ServoSession&)> operations[] = {
            [&](ServoSession& s) { return s.Program(kServo, values); },
            [](ServoSession& s) { return s.WriteRate(kServo, 1250000); },
            [](ServoSession& s) { return s.StepOffset(kServo, 220, OffsetStep::Up); },
            [](ServoSession& s) { return s.WriteOffset(kServo, 230); },
    };
    // Matched to the operations by index. The names are those the listener is given on a refusal,
    // and the stepped and the typed offset share one.
    const char* names[] = {"program", "rate", "offset", "offset"};
    struct Case {
        const char* name;
        bool blockRead;
        bool garbled;
        bool written;
        WriteOutcome outcome;
    };
    const Case cases[] = {
            {"done", true, false, true, WriteOutcome::Done},
            {"read fails", false, false, false, WriteOutcome::ReadFailed},
            {"check words bad", true, true, false, WriteOutcome::NotWritable},
            {"write fails", true, false, false, WriteOutcome::WriteFailed},
    };
    for (std::size_t op = 0; op < std::size(operations); ++op) {
        for (const Case& c : cases) {
            ScriptedPort port;
            RecordingListener listener;
            ServoSession session(port, LineRules::Window(), [](std::chrono::milliseconds) {});
            session.Line().SetListener(&listener);
            if (c.blockRead)
                AnswerWindowBlockRead(port, kId, c.garbled ? garbled : block);
            if (c.written)
                port.Answer(BlockWriteReply(kId, block));
            const BlockWrite result = operations[op](session);
            EXPECT_EQ(result.outcome, c.outcome) << names[op] << ": " << c.name;
            // Looks for a block frame among all writes, since the reads are recorded there as
            // well. One must be present when the write succeeded or failed, and absent when the
            // read failed or the guard refused.
            const bool sentABlock =
                    std::any_of(port.writes.begin(), port.writes.end(), [](const Bytes& w) { return w.size() == 60; });
            EXPECT_EQ(sentABlock, c.outcome == WriteOutcome::Done || c.outcome == WriteOutcome::WriteFailed)
                    << names[op] << ": " << c.name;
            if (c.garbled) {
                EXPECT_EQ(listener.events.back(), std::string("refused ") + names[op]);
                // What is reported is the block as it was read, without the change the operation
                // was going to make.
                EXPECT_EQ(listener.refusedBlocks.back(), garbled);
            }
        }
    }
}

TEST_F(SessionTest, AWriteModeDecidesWhetherTheBlockMadeGoesOut)
{
    // Gives the stored block a known punch of 5, so that setting 5 again changes nothing and
    // setting 6 does.
    EncodeParameter(block, ParameterNamed("punch"), 5);
    ParameterValues same;
    same.Set(ParameterNamed("punch"), 5);
    ParameterValues other;
    other.Set(ParameterNamed("punch"), 6);
    ParameterBlock changed = block;
    servo::EncodeBlock(changed, other);
    struct Case {
        const char* name;
        WriteMode mode;
        const ParameterValues& values;
        bool written;
    };
    const Case cases[] = {
            {"always, unchanged", WriteMode::Always, same, true},
            {"when changed, unchanged", WriteMode::WhenChanged, same, false},
            {"when changed, changed", WriteMode::WhenChanged, other, true},
            {"dry run, changed", WriteMode::DryRun, other, false},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        ServoSession session(port, LineRules::Fast(), [](std::chrono::milliseconds) {});
        // Compares addresses, not contents: the case holds a reference to one of the two value
        // sets above, which shows which block to expect.
        const ParameterBlock& made = &c.values == &same ? block : changed;
        port.Answer(BlockReadReply(kId, block));
        port.Answer(BlockWriteReply(kId, made));
        const BlockWrite result = session.Program(kServo, c.values, c.mode);
        // Done does not mean that a block was sent. A dry run or an unchanged block also ends as
        // Done, and the written flag tells the difference.
        EXPECT_EQ(result.outcome, WriteOutcome::Done) << c.name;
        EXPECT_EQ(result.written, c.written) << c.name;
        EXPECT_EQ(result.before, block) << c.name;
        // The block that would have been written is returned even in a dry run, so a caller can
        // show the change beforehand.
        EXPECT_EQ(result.after, made) << c.name;
        // The fast rules read the block with a single frame, so it is one write without the block
        // write and two with it.
        EXPECT_EQ(port.writes.size(), c.written ? 2u : 1u) << c.name;
    }
}

TEST_F(SessionTest, ADryRunStillMeetsTheGuardAndATypedOffsetAlreadyHeldIsNotWritten)
{
    ParameterBlock garbled = block;
    garbled.SetValue(38, 4, 45001);
    ScriptedPort fastPort;
    ServoSession fast(fastPort, LineRules::Fast(), [](std::chrono::milliseconds) {});
    fastPort.Answer(BlockReadReply(kId, garbled));
    // The dry run would send no block anyway, yet it is refused, so its outcome forecasts what a
    // real write would meet. The block read is still returned, but there is no block after the
    // change.
    const BlockWrite refused = fast.Program(kServo, FactoryDefaults(), WriteMode::DryRun);
    EXPECT_EQ(refused.outcome, WriteOutcome::NotWritable);
    EXPECT_EQ(refused.before, garbled);
    EXPECT_FALSE(refused.after);

    fastPort.Answer(BlockReadReply(kId, block));  // offset 220
    const BlockWrite held = fast.WriteOffset(kServo, 220, WriteMode::WhenChanged);
    EXPECT_EQ(held.outcome, WriteOutcome::Done);
    EXPECT_FALSE(held.written);
    EXPECT_EQ(held.offset, 220);
    EXPECT_EQ(fastPort.writes.size(), 2u);
}

// Values are checked before anything goes out, so not even the block read is sent. One bad value
// refuses the whole set: the valid punch beside the limit is not written either.
TEST_F(SessionTest, ValuesOutOfRangeSendNothing)
{
    ParameterValues values;
    values.Set(ParameterNamed("punch"), 3);
    values.Set(ParameterNamed("limit-high"), 12001);
    EXPECT_EQ(session.Program(kServo, values).outcome, WriteOutcome::InvalidValue);
    EXPECT_EQ(session.WriteRate(kServo, 9600).outcome, WriteOutcome::InvalidValue);
    EXPECT_EQ(session.Move(kServo, 16384).status, Status::InvalidValue);
    EXPECT_EQ(session.WriteStretch(kServo, 128), Status::InvalidValue);
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(SessionTest, RateWriteChangesOnlyTheRateCode)
{
    struct Case {
        int newRate;
        // The rate code lies in positions 26 and 27, one value each: 115200 is 0 and 10, 625000 is
        // 0 and 1, 1250000 is 0 and 0.
        int high, low;
    };
    for (const Case c : {Case{1250000, 0, 0}, Case{115200, 0, 10}, Case{625000, 0, 1}}) {
        ScriptedPort port;
        ServoSession session(port, LineRules::Window(), [](std::chrono::milliseconds) {});
        AnswerWindowBlockRead(port, kId, block);
        port.Answer(BlockWriteReply(kId, block));
        EXPECT_EQ(session.WriteRate({kId, 115200}, c.newRate).outcome, WriteOutcome::Done);
        ParameterBlock expected = block;
        expected.SetValue(26, 1, c.high);
        expected.SetValue(27, 1, c.low);
        EXPECT_EQ(*ParameterBlock::FromBytes(std::span(port.writes.back()).subspan(2)), expected);
        EXPECT_EQ(port.bitRate, 115200);  // the line stays at the servo's old rate
    }
}

// The step starts from the offset the caller passes, not from the one in the block: the servo
// holds 220 throughout, yet a step up from 250 writes 250.
TEST_F(SessionTest, OffsetStepsAndTypedOffsetsFollowTheirRules)
{
    struct Case {
        const char* name;
        std::function<BlockWrite(ServoSession&)> run;
        bool servoAnswers;
        std::optional<int> written;  // the offset in the block sent
        // Differs from the offset sent in one case: after a failed typed write nothing is held as
        // current, while a failed step keeps the stepped value.
        std::optional<int> offset;  // what the caller holds as current afterwards
    };
    // Steps stop at 190 and 250, and a block is sent even when the offset stays put. The value 255
    // is a case of its own: up leaves it, down gives 254, with no jump to 250. Typed offsets are
    // brought into 190 to 250, so 300 is written as 250 and 100 as 190.
    const Case cases[] = {
            {"up from 220", [](ServoSession& s) { return s.StepOffset(kServo, 220, OffsetStep::Up); }, true, 221, 221},
            {"up at 250", [](ServoSession& s) { return s.StepOffset(kServo, 250, OffsetStep::Up); }, true, 250, 250},
            {"down at 190", [](ServoSession& s) { return s.StepOffset(kServo, 190, OffsetStep::Down); }, true, 190,
             190},
            {"up from 255", [](ServoSession& s) { return s.StepOffset(kServo, 255, OffsetStep::Up); }, true, 255, 255},
            {"down from 255", [](ServoSession& s) { return s.StepOffset(kServo, 255, OffsetStep::Down); }, true, 254,
             254},
            {"step, write fails", [](ServoSession& s) { return s.StepOffset(kServo, 220, OffsetStep::Down); }, false,
             219, 219},
            {"typed 300", [](ServoSession& s) { return s.WriteOffset(kServo, 300); }, true, 250, 250},
            {"typed 100", [](ServoSession& s) { return s.WriteOffset(kServo, 100); }, true, 190, 190},
            {"typed, write fails", [](ServoSession& s) { return s.WriteOffset(kServo, 230); }, false, 230,
             std::nullopt},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        ServoSession session(port, LineRules::Window(), [](std::chrono::milliseconds) {});
        AnswerWindowBlockRead(port, kId, block);
        if (c.servoAnswers)
            port.Answer(BlockWriteReply(kId, block));
        const BlockWrite result = c.run(session);
        EXPECT_EQ(result.offset, c.offset) << c.name;
        const ParameterBlock sent = *ParameterBlock::FromBytes(std::span(port.writes.back()).subspan(2));
        EXPECT_EQ(servo::DecodeParameter(sent, ParameterNamed("offset")), c.written) << c.name;
        ParameterBlock rest = sent;
        // Puts the stored offset back into a copy of the block sent, so one comparison covers
        // everything else in it.
        rest.SetValue(54, 2, 220);
        EXPECT_EQ(rest, block) << c.name << ": only the offset changes";
    }
}

TEST_F(SessionTest, AnOffsetStepWhoseReadFailsKeepsTheOffset)
{
    const BlockWrite result = session.StepOffset(kServo, 220, OffsetStep::Up);
    EXPECT_EQ(result.outcome, WriteOutcome::ReadFailed);
    // No new offset is given after a failed read, so a caller must go on with the one it had, here
    // 220.
    EXPECT_FALSE(result.offset);
    EXPECT_EQ(BlockWrites(), 0u);
}

// ---- ID, motion and live values -------------------------------------------------

TEST_F(SessionTest, AnIdWriteCountsOnlyWhenTheServoAnswersItsCommandByte)
{
    struct Case {
        int newId;
        // The first four bytes are the echo of the frame sent; a fifth is the servo's answer.
        Bytes reply;
        Status status;
        int pauses;
    };
    // The answer must repeat the command byte, which holds the new ID: 0xE7 for 7. An answer of
    // 0xE3 names ID 3 and is wrong. The pause follows an answer, even a wrong one; the echo alone
    // counts as no answer and brings none.
    const Case cases[] = {
            {7, B({0xE7, 1, 1, 1, 0xE7}), Status::Ok, 1},
            {-1, B({0xFF, 1, 1, 1, 0xFF}), Status::Ok, 1},
            {7, B({0xE7, 1, 1, 1, 0xE3}), Status::WrongAnswer, 1},
            {7, B({0xE7, 1, 1, 1}), Status::NoAnswer, 0},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        int paused = 0;
        ServoSession session(port, LineRules::Window(), [&](std::chrono::milliseconds) { ++paused; });
        port.Answer(c.reply);
        const servo::Result<int> written = session.WriteId(625000, c.newId);
        EXPECT_EQ(written.status, c.status) << c.newId;
        EXPECT_EQ(paused, c.pauses);
        EXPECT_EQ(port.writes, std::vector<Bytes>{servo::IdWriteFrame(c.newId)});
        EXPECT_EQ(port.bitRate, 625000);
    }
}

TEST_F(SessionTest, MoveFreeAndLiveValuesUseTheServosRate)
{
    port.Answer(PositionReply(kId, 8000, 7600));
    port.Answer(PositionReply(kId, 0, 7601));
    port.Answer(LiveWriteReply(kId, kStretchSub, 30));
    port.Answer(LiveReadReply(kId, kSpeedSub, 66));
    EXPECT_EQ(session.Move(kServo, 8000).value, 7600);
    // Free is a position frame with value 0, and like a move it returns the position the servo
    // reports.
    EXPECT_EQ(session.Free(kServo).value, 7601);
    EXPECT_EQ(session.WriteStretch(kServo, 30), Status::Ok);
    EXPECT_EQ(session.ReadSpeed(kServo).value, 66);
    EXPECT_EQ(port.writes,
              (std::vector<Bytes>{PositionFrame(kId, 8000), PositionFrame(kId, 0),
                                  servo::LiveWriteFrame(kId, kStretchSub, 30), LiveReadFrame(kId, kSpeedSub)}));
    EXPECT_EQ(port.bitRate, 625000);
}

TEST_F(SessionTest, AFollowTickKeepsTheLinesRateAndIsSkippedWhileTheLineIsTaken)
{
    // A rate that is neither the port's first one nor that of kServo, so a tick that set a rate
    // would show. The tick is given an ID without a rate and uses the line as it stands.
    port.bitRate = 1250000;
    port.Answer(PositionReply(kId, 0, 7000));
    EXPECT_EQ(session.FollowTick(kId).value, 7000);
    EXPECT_EQ(port.bitRate, 1250000);

    const servo::LineHold hold = session.Line().Hold();
    // The tick comes from a second thread while this one holds the line. It must return Busy at
    // once: if it waited, the join would hang, because the hold lasts until the end of the test.
    std::thread other([&] { EXPECT_EQ(session.FollowTick(kId).status, Status::Busy); });
    other.join();
    EXPECT_EQ(port.writes.size(), 1u);
}

TEST_F(SessionTest, AnOperationAskedForDuringAnotherIsRefusedAndSendsNothing)
{
    std::vector<Status> nested;
    // Runs inside the port's read, on the same thread and in the middle of the stretch read below.
    // It stands for a callback that asks for another operation before the current one has ended.
    port.duringRead = [&] {
        // The port may read more than once for one answer; the nested calls are to be made a
        // single time.
        if (!nested.empty())
            return;
        nested.push_back(session.Move(kServo, 8000).status);
        nested.push_back(session.FollowTick(kId).status);
        nested.push_back(session.Program(kServo, FactoryDefaults()).status);
        nested.push_back(session.Detect(115200).reading.status);
        nested.push_back(session.WriteStretch(kServo, 3));
    };
    port.Answer(LiveReadReply(kId, kStretchSub, 10));
    // The refused calls must not disturb the outer operation, which still gets its own answer.
    EXPECT_EQ(session.ReadStretch(kServo).value, 10);
    EXPECT_EQ(nested, std::vector<Status>(5, Status::Busy));
    EXPECT_EQ(port.writes, std::vector<Bytes>{LiveReadFrame(kId, kStretchSub)});
}

}  // namespace
}  // namespace torvane::session
