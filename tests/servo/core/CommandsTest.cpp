// The servo commands over a scripted port in the window's style: exact
// frames, reply rules, the block read's two transactions, the probe, and the
// refusal of a nested transaction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RecordingListener.h"
#include "ScriptedPort.h"
#include "servo/Commands.h"
#include "servo/Frames.h"

namespace torvane::servo {
namespace {

using testing::B;
using testing::Cat;
using testing::Hex;
using testing::RecordingListener;
using testing::ScriptedPort;

// Drives the servo commands through a real Transactor whose port is scripted, so the test decides
// what the servo answers and when it stays silent. The port logs the calls and keeps its own
// clock, the listener logs how transactions start and finish, and store pauses are recorded
// instead of slept. Commands that need one exchange are rows of a table that three parameterised
// tests run in full, short and overlong form. The remaining tests cover what a row cannot express:
// retries, refusals, nested calls and the rate probe. Answers have to be queued before the command
// runs, because the command returns only after its reads are over.
Bytes SampleBlockBytes()
{
    Bytes block;
    // The digits run 0 to 15 and start again, so the last one, at index 57, is 9. A block read
    // that is off by one byte therefore fails the comparison.
    for (int i = 0; i < 58; ++i)
        block.push_back(static_cast<std::uint8_t>(i % 16));
    return block;
}

// Dereferences without a check, which holds because SampleBlockBytes makes exactly the 58 bytes
// that FromBytes accepts.
ParameterBlock SampleBlock() { return *ParameterBlock::FromBytes(SampleBlockBytes()); }

// Members are built in declaration order, so port must stay above line, which is constructed from
// it. gtest builds a new fixture for each test, so logs, clock and pauses start empty.
class CommandsTest : public ::testing::Test {
protected:
    CommandsTest() { line.SetListener(&listener); }

    ScriptedPort port;
    RecordingListener listener;
    std::vector<std::chrono::milliseconds> pauses;
    // The third argument stands in for sleeping: it only notes the requested pause. It captures
    // this, so the recorded durations belong to the same fixture as the line.
    Transactor line{port, LineRules::Window(), [this](std::chrono::milliseconds d) { pauses.push_back(d); }};
};

// One row holds a command together with what must go out, what comes back and what the caller
// receives. The tests derive the short and the overlong answer from the same row.
struct CommandCase {
    // Becomes the last part of the gtest name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // Runs the command; what the caller gets (a value or the reply) goes into `out`.
    std::function<Status(Transactor&, std::string& out)> run;
    Bytes frame;
    // Counts the echo as well as the answer: a position command sends 3 bytes and gets 3 more,
    // hence 6.
    std::size_t replyLength;
    Bytes line;  // echo + answer as the servo sends them
    std::string out;  // what the caller gets on success
    // How many store pauses a successful run makes: 1 for the ID writes and the block write, 0 for
    // the other rows.
    int pauses;
};

// Makes every result comparable as a string, so rows with different result types fit in one table.
// The branch must be constexpr, since std::to_string has no overload for Bytes. A value of 0x25
// becomes "37".
template <class T>
std::string Text(const T& value)
{
    if constexpr (std::is_same_v<T, Bytes>)
        return Hex(value);
    else
        return std::to_string(value);
}

// Adapts a command that returns a Result to the signature of CommandCase::run. The type of the
// value is settled here by Text, so the table never sees it.
template <class Run>
std::function<Status(Transactor&, std::string&)> Yielding(Run run)
{
    return [run](Transactor& line, std::string& out) {
        const auto result = run(line);
        // A failure empties the text, which lets the short-answer test check that no value gets
        // out.
        out = result.ok() ? Text(result.value) : "";
        return result.status;
    };
}

// Counterpart of Yielding for commands that return a bare Status. Clearing the text makes it match
// the empty expectation of these rows.
template <class Run>
std::function<Status(Transactor&, std::string&)> Plain(Run run)
{
    return [run](Transactor& line, std::string& out) {
        out.clear();
        return run(line);
    };
}

// Positions travel as two bytes weighted 128 and 1: 7500 = 58 * 128 + 76, so 0x3A 0x4C. The answer
// is weighted alike but keeps bit 7: 0x2F 0x01 gives 6017, and 0xFF 0xFF gives 255 * 128 + 255 =
// 32895, more than a target can be. The block write expects 62 bytes: 60 of echo and 2 of answer.
const CommandCase kCommands[] = {
        {"ReadServoId", Yielding([](Transactor& l) { return ReadServoId(l); }), B({0xE0, 0, 0, 0}), 5,
         B({0xE0, 0, 0, 0, 0x25}), "37", 0},
        {"WriteServoIdWhatNumber", Yielding([](Transactor& l) { return WriteServoId(l, -1); }), B({0xFF, 1, 1, 1}), 5,
         B({0xFF, 1, 1, 1, 0xFF}), "FF 01 01 01 FF", 1},
        {"WriteServoId5", Yielding([](Transactor& l) { return WriteServoId(l, 5); }), B({0xE5, 1, 1, 1}), 5,
         B({0xE5, 1, 1, 1, 0xE5}), "E5 01 01 01 E5", 1},
        {"SendPositionCentre", Yielding([](Transactor& l) { return SendPosition(l, 0, 7500); }), B({0x80, 0x3A, 0x4C}),
         6, B({0x80, 0x3A, 0x4C, 0x00, 0x3A, 0x4C}), "7500", 0},
        {"SendPositionFree", Yielding([](Transactor& l) { return SendPosition(l, 0, 0); }), B({0x80, 0, 0}), 6,
         B({0x80, 0, 0, 0x00, 0x2F, 0x01}), "6017", 0},
        {"SendPositionTop", Yielding([](Transactor& l) { return SendPosition(l, 5, 16383); }), B({0x85, 0x7F, 0x7F}), 6,
         B({0x85, 0x7F, 0x7F, 0x00, 0xFF, 0xFF}), "32895", 0},
        {"ReadStretch", Yielding([](Transactor& l) { return ReadStretch(l, 5); }), B({0xA5, 0x01}), 5,
         B({0xA5, 0x01, 0xA5, 0x01, 0xF0}), "240", 0},
        {"WriteStretch", Plain([](Transactor& l) { return WriteStretch(l, 5, 60); }), B({0xC5, 0x01, 60}), 5,
         B({0xC5, 0x01, 60, 0xC5, 0x01}), "", 0},
        {"ReadSpeed", Yielding([](Transactor& l) { return ReadSpeed(l, 5); }), B({0xA5, 0x02}), 5,
         B({0xA5, 0x02, 0xA5, 0x02, 0x7F}), "127", 0},
        {"WriteSpeed", Plain([](Transactor& l) { return WriteSpeed(l, 5, 127); }), B({0xC5, 0x02, 127}), 5,
         B({0xC5, 0x02, 127, 0xC5, 0x02}), "", 0},
        {"WriteParameterBlock", Plain([](Transactor& l) { return WriteParameterBlock(l, 5, SampleBlock()); }),
         Cat(B({0xC5, 0}), SampleBlockBytes()), 62, Cat(Cat(B({0xC5, 0}), SampleBlockBytes()), B({0xC5, 0})), "", 1},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class EveryCommand : public CommandsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(EveryCommand, SendsItsFrameAndReadsItsReply)
{
    const CommandCase& c = GetParam();
    port.Answer(c.line);
    std::string out;
    EXPECT_EQ(c.run(line, out), Status::Ok);
    // The order matters: old input is discarded before the write, so leftovers cannot be taken for
    // the reply, and a single read then asks for echo and answer together.
    EXPECT_EQ(port.log,
              (std::vector<std::string>{"discard", "write " + Hex(c.frame), "read " + std::to_string(c.replyLength)}));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(c.pauses), kStorePause));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started " + Hex(c.frame), "finished done"}));
    // Exactly one wait, with the whole time-out of one second for the complete reply.
    EXPECT_EQ(port.waits, std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(1000)});
}

TEST_P(EveryCommand, ShortAnswerFailsWithoutPause)
{
    const CommandCase& c = GetParam();
    // Only the last byte is missing, so the echo still arrives in full.
    port.Answer(Bytes(c.line.begin(), c.line.end() - 1));
    std::string out;
    const Status status = c.run(line, out);
    // Where the answer is one byte, as for ReadServoId, losing it leaves the bare echo; other rows
    // still keep part of their answer. Both statuses are accepted so that one body serves the
    // whole table.
    EXPECT_TRUE(status == Status::ShortAnswer || status == Status::NoAnswer) << Describe(status);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(pauses.empty());
    ASSERT_EQ(listener.records.size(), 1u);
    // The listener gets the bytes that did arrive, even though the caller gets none.
    EXPECT_EQ(listener.records[0].received.size(), c.line.size() - 1);
}

TEST_P(EveryCommand, LongerAnswerIsCutAndAnOddEchoAccepted)
{
    const CommandCase& c = GetParam();
    // The two extra bytes lie past replyLength, so they must not show up in the result.
    Bytes sent = Cat(c.line, B({0x55, 0x66}));
    sent[0] ^= 0x1F;  // the echo differs from the frame
    port.Answer(sent);
    std::string out;
    EXPECT_EQ(c.run(line, out), Status::Ok);
    // True for the WriteServoId rows. Their result contains the altered echo: 0xFF ^ 0x1F = 0xE0,
    // so the first row yields E0 01 01 01 FF. Decoded values come from bytes after the echo and
    // stay the same.
    if (c.out == Hex(c.line)) {  // the caller gets the reply itself
        EXPECT_EQ(out, Hex(Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(c.replyLength))));
    } else {
        EXPECT_EQ(out, c.out);
    }
}

// The generator names the instances after their rows, so a failure reads .../ReadStretch instead
// of a bare index.
INSTANTIATE_TEST_SUITE_P(Window, EveryCommand, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, BlockReadWaitsOutTheLongAskThenTakesBytes4To61)
{
    // Two bytes of echo, two of answer header and 58 digits make 62 bytes. Dropping the first four
    // leaves the block.
    const Bytes sent = Cat(B({0xA5, 0, 0xA5, 0}), SampleBlockBytes());
    // Queued twice, because each of the two transactions discards old input and needs an answer of
    // its own.
    port.Answer(sent);
    port.Answer(sent);
    const Result<ParameterBlock> block = ReadParameterBlock(line, 5);
    ASSERT_TRUE(block.ok());
    EXPECT_EQ(block.value, SampleBlock());
    EXPECT_EQ(port.writes, (std::vector<Bytes>{B({0xA5, 0}), B({0xA5, 0})}));
    // The first read takes the 62 bytes and waits out the time-out for 3 more.
    EXPECT_EQ(port.log, (std::vector<std::string>{"discard", "write A5 00", "read 65", "read 3", "discard",
                                                  "write A5 00", "read 62"}));
    EXPECT_EQ(port.now - TimePoint{}, std::chrono::milliseconds(1000));  // the first read's time-out
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"started A5 00", "finished short answer", "started A5 00", "finished done"}));
}

// Here the first read gets all 65 bytes it asked for, so the answer is longer than a block reply
// and asking again for 62 would only hide that.
TEST_F(CommandsTest, BlockReadRefusesA65ByteAnswerWithoutASecondTransaction)
{
    port.Answer(Cat(B({0xA0, 0}), Bytes(66, 0x07)));  // 68 bytes
    EXPECT_EQ(ReadParameterBlock(line, 0).status, Status::LongAnswer);
    EXPECT_EQ(port.writes.size(), 1u);
}

TEST_F(CommandsTest, BlockReadWithoutAnswerTriesTwice)
{
    EXPECT_EQ(ReadParameterBlock(line, 0).status, Status::NoEcho);
    EXPECT_EQ(port.writes.size(), 2u);
    // Both attempts run into the full time-out: 2 * 1000 ms.
    EXPECT_EQ(port.now - TimePoint{}, std::chrono::milliseconds(2000));
}

TEST_F(CommandsTest, ClosedPortFailsEveryCommandAtOnce)
{
    port.open = false;
    EXPECT_EQ(ReadServoId(line).status, Status::PortClosed);
    EXPECT_EQ(WriteServoId(line, 1).status, Status::PortClosed);
    EXPECT_EQ(SendPosition(line, 1, 7500).status, Status::PortClosed);
    EXPECT_EQ(ReadStretch(line, 1).status, Status::PortClosed);
    EXPECT_EQ(WriteStretch(line, 1, 1), Status::PortClosed);
    EXPECT_EQ(ReadSpeed(line, 1).status, Status::PortClosed);
    EXPECT_EQ(WriteSpeed(line, 1, 1), Status::PortClosed);
    EXPECT_EQ(ReadParameterBlock(line, 1).status, Status::PortClosed);
    EXPECT_EQ(WriteParameterBlock(line, 1, SampleBlock()), Status::PortClosed);
    EXPECT_TRUE(pauses.empty());
    // The scripted clock has not moved, so none of the calls waited for a time-out.
    EXPECT_EQ(port.now, TimePoint{});
    EXPECT_TRUE(port.writes.empty());
    // A closed port is still reported to the listener, unlike an invalid argument, which is turned
    // down before a transaction starts.
    EXPECT_EQ(listener.events.back(), "finished the port is not open");
}

TEST_F(CommandsTest, IdsTargetsAndValuesTheFrameCannotCarryAreRefusedUnsent)
{
    EXPECT_EQ(SendPosition(line, 32, 7500).status, Status::InvalidValue);  // 0x80 | 32 would be another command
    EXPECT_EQ(SendPosition(line, -2, 7500).status, Status::InvalidValue);
    // Two 7-bit halves carry at most 127 * 128 + 127 = 16383, so 16384 is the first target that
    // does not fit.
    EXPECT_EQ(SendPosition(line, 1, 16384).status, Status::InvalidValue);
    EXPECT_EQ(SendPosition(line, 1, -1).status, Status::InvalidValue);
    EXPECT_EQ(WriteStretch(line, 1, 128), Status::InvalidValue);
    EXPECT_EQ(WriteSpeed(line, 1, -1), Status::InvalidValue);
    EXPECT_EQ(WriteServoId(line, 40).status, Status::InvalidValue);
    // Or-ed into 0xA0, an ID of 64 would give 0xE0, the first byte of the ID read frame.
    EXPECT_EQ(ReadParameterBlock(line, 64).status, Status::InvalidValue);
    EXPECT_EQ(WriteParameterBlock(line, 33, SampleBlock()), Status::InvalidValue);
    // The refusal comes before any port call, even before the discard, and the listener hears
    // nothing.
    EXPECT_TRUE(port.log.empty());
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(CommandsTest, ExchangeRefusesLengthsTheBufferCannotHold)
{
    // The values just outside both ends: a reply of no bytes and one of 257.
    for (std::size_t length : {std::size_t{0}, std::size_t{257}})
        EXPECT_EQ(line.Exchange(B({0xE0, 0, 0, 0}), length).status, Status::InvalidValue);
    EXPECT_EQ(line.Exchange(Bytes{}, 5).status, Status::InvalidValue);
    EXPECT_TRUE(port.log.empty());
}

TEST_F(CommandsTest, ATransactionRequestedDuringTheWaitIsRefused)
{
    // The results start out as Ok with content, so the Busy status and the empty value checked
    // below can only come from the nested calls.
    Result<Bytes> nested{Status::Ok, B({1})};
    Result<int> nestedMove{Status::Ok, 1};
    PortResult nestedRate;
    bool reentered = false;
    // Runs inside the outer transaction's read, the moment at which a window handling events could
    // start another command.
    port.duringRead = [&] {
        // Lets the nested calls run once only. The hook stays installed, so without this guard the
        // second ReadServoId below would set them off again.
        if (std::exchange(reentered, true))
            return;
        nested = line.Exchange(B({0x80, 0, 0}), 6);
        nestedMove = SendPosition(line, 1, 0);
        nestedRate = line.SetBitRate(625000);
        EXPECT_FALSE(line.Hold());
        EXPECT_FALSE(line.TryHold());
    };
    port.Answer(B({0xE0, 0, 0, 0, 1}));
    EXPECT_TRUE(ReadServoId(line).ok());
    EXPECT_EQ(nested.status, Status::Busy);
    EXPECT_TRUE(nested.value.empty());
    EXPECT_EQ(nestedMove.status, Status::Busy);
    EXPECT_EQ(nestedRate.status, Status::Busy);
    // Neither a nested write nor a rate change appears, so the refused calls never reached the
    // port.
    EXPECT_EQ(port.log, (std::vector<std::string>{"discard", "write E0 00 00 00", "read 5"}));
    // The outer transaction alone reaches the listener.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"started E0 00 00 00", "finished done"}));
    // Afterwards the line is free again.
    port.Answer(B({0xE0, 0, 0, 0, 1}));
    EXPECT_TRUE(ReadServoId(line).ok());
}

TEST_F(CommandsTest, ProbeFindsTheServoAtTheThirdRate)
{
    // Two silences use up 115200 and 625000, the first two entries of the rate table; the answer
    // meets the third.
    port.Silence();
    port.Silence();
    port.Answer(B({0xE0, 0, 0, 0, 0x23}));
    const Result<ProbeAnswer> probe = ProbeBitRate(line, 115200);
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe.value.rateIndex, 2u);
    EXPECT_EQ(probe.value.bitRate, 1250000);
    EXPECT_EQ(probe.value.answer, 0x23);
    // The ID sits in the low five bits of the answer: 0x23 & 0x1F = 3.
    EXPECT_EQ(probe.value.id, 3);
    // After a success the port stays at the rate found; the 115200 passed in is used only when
    // nothing answers.
    EXPECT_EQ(port.bitRate, 1250000);
    EXPECT_EQ(port.writes.size(), 3u);
    // Each silent rate costs a full time-out, and the one that answers costs nothing.
    EXPECT_EQ(port.now - TimePoint{}, std::chrono::milliseconds(2000));
}

TEST_F(CommandsTest, ProbeWithoutAnswerReturnsToTheFallbackRate)
{
    const Result<ProbeAnswer> probe = ProbeBitRate(line, 625000);
    EXPECT_EQ(probe.status, Status::NoEcho);
    EXPECT_EQ(port.bitRate, 625000);
    // The fallback is set after the last attempt, so later commands do not run at the last rate
    // tried.
    EXPECT_EQ(port.log.back(), "rate 625000");
    EXPECT_EQ(port.writes.size(), 3u);
}

TEST_F(CommandsTest, ARefusedBitRateEndsTheProbeAndLeavesTheLineFree)
{
    // 625000 is second in the table, so the probe stops there and the one write seen below was
    // made at 115200.
    port.refusedRates = {625000};
    port.Silence();
    EXPECT_EQ(ProbeBitRate(line, 115200).status, Status::PortError);
    EXPECT_EQ(port.writes.size(), 1u);
    // The probe must give up its hold on the early exit too, or later commands would find the line
    // busy.
    EXPECT_TRUE(line.TryHold());
}

}  // namespace
}  // namespace torvane::servo
