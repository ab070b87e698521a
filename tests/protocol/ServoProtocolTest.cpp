// Transactions, frames and reply rules of the servo commands, against a scripted port.
#include "protocol/ServoProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "ScriptedPort.h"

namespace torvane::protocol {
namespace {

using testing::Bytes;
using testing::RecordingHost;
using testing::ScriptedPort;

// Pauses are recorded instead of slept, so tests can check their number and length without delay.
// The vector is declared before protocol, whose pause function writes to it.
class ServoProtocolTest : public ::testing::Test {
protected:
    ScriptedPort port;
    RecordingHost host;
    std::vector<std::chrono::milliseconds> pauses;
    ServoProtocol protocol{port, host, [this](std::chrono::milliseconds d) { pauses.push_back(d); }};
};

// Starts with a zero byte and has more at 16, 32 and 48, so code that treated the block as a C
// string would lose data.
std::string SampleBlock()
{
    std::string block;
    for (int i = 0; i < 58; ++i) {
        block.push_back(static_cast<char>(i % 16));
    }
    return block;
}

// One row drives all three CommandTest tests: the good reply, the short one and the overlong one.
struct CommandCase {
    const char* name;
    int idBoxIndex;
    // Runs the command; puts what the caller gets back (value or reply) into `out`.
    std::function<bool(ServoProtocol&, std::string& out)> run;
    std::string frame;
    // Frame length plus answer length, because the line echoes what is sent: 3 + 3 = 6 for a
    // position, 60 + 2 = 62 for a block.
    int expectedLength;
    std::string line;  // echo + answer as the servo sends it
    std::string out;   // what the caller gets on success
    // How many 500 ms pauses follow success; after a short answer there are none.
    int pauses;
    std::string outOnFailure;  // value arguments keep their value; byte strings come back empty
};

// Adapts a command that takes its value by reference. The value goes to out even on failure, so a
// test can see that it was left unchanged.
std::function<bool(ServoProtocol&, std::string&)> WithValue(int in, bool (ServoProtocol::*op)(int&))
{
    return [in, op](ServoProtocol& p, std::string& out) {
        int value = in;
        const bool ok = (p.*op)(value);
        out = std::to_string(value);
        return ok;
    };
}

// These commands report only success or failure, so out is emptied to match the empty strings in
// the table.
std::function<bool(ServoProtocol&, std::string&)> WithByte(std::uint8_t in, bool (ServoProtocol::*op)(std::uint8_t))
{
    return [in, op](ServoProtocol& p, std::string& out) {
        out.clear();
        return (p.*op)(in);
    };
}

// The command works on out itself, so the test sees exactly the bytes the caller would get.
std::function<bool(ServoProtocol&, std::string&)> WithReply(bool (ServoProtocol::*op)(std::string&))
{
    return [op](ServoProtocol& p, std::string& out) { return (p.*op)(out); };
}

// Positions are sent as two seven-bit halves: 7500 = 58 * 128 + 76, hence 0x3A, 0x4C. Answers use
// the same weights but whole bytes, so 0x2F, 0x01 gives 47 * 128 + 1 = 6017 and 0xFF, 0xFF gives
// 255 * 128 + 255 = 32895. The stretch answer 0xF0 must read as 240, which a signed char would
// turn negative. ReadServoId ignores box index 0, which would otherwise make its first byte 0xFF.
const CommandCase kCommands[] = {
    {"ReadServoId", 0, WithReply(&ServoProtocol::ReadServoId), Bytes({0xE0, 0, 0, 0}), 5,
     Bytes({0xE0, 0, 0, 0, 0x25}), Bytes({0xE0, 0, 0, 0, 0x25}), 0, ""},
    {"WriteServoIdWhatNumber", 0, WithReply(&ServoProtocol::WriteServoId), Bytes({0xFF, 1, 1, 1}), 5,
     Bytes({0xFF, 1, 1, 1, 0xFF}), Bytes({0xFF, 1, 1, 1, 0xFF}), 1, ""},
    {"WriteServoId5", 6, WithReply(&ServoProtocol::WriteServoId), Bytes({0xE5, 1, 1, 1}), 5,
     Bytes({0xE5, 1, 1, 1, 0xE5}), Bytes({0xE5, 1, 1, 1, 0xE5}), 1, ""},
    {"SendPositionCentre", 1, WithValue(7500, &ServoProtocol::SendPosition), Bytes({0x80, 0x3A, 0x4C}), 6,
     Bytes({0x80, 0x3A, 0x4C, 0x00, 0x3A, 0x4C}), "7500", 0, "7500"},
    {"SendPositionFree", 1, WithValue(0, &ServoProtocol::SendPosition), Bytes({0x80, 0, 0}), 6,
     Bytes({0x80, 0, 0, 0x00, 0x2F, 0x01}), "6017", 0, "0"},
    {"SendPositionTop", 6, WithValue(16383, &ServoProtocol::SendPosition), Bytes({0x85, 0x7F, 0x7F}), 6,
     Bytes({0x85, 0x7F, 0x7F, 0x00, 0xFF, 0xFF}), "32895", 0, "16383"},
    {"ReadStretch", 6, WithValue(-1, &ServoProtocol::ReadStretch), Bytes({0xA5, 0x01}), 5,
     Bytes({0xA5, 0x01, 0xA5, 0x01, 0xF0}), "240", 0, "-1"},
    {"WriteStretch", 6, WithByte(60, &ServoProtocol::WriteStretch), Bytes({0xC5, 0x01, 60}), 5,
     Bytes({0xC5, 0x01, 60, 0xC5, 0x01}), "", 0, ""},
    {"ReadSpeed", 6, WithValue(-1, &ServoProtocol::ReadSpeed), Bytes({0xA5, 0x02}), 5,
     Bytes({0xA5, 0x02, 0xA5, 0x02, 0x7F}), "127", 0, "-1"},
    {"WriteSpeed", 6, WithByte(127, &ServoProtocol::WriteSpeed), Bytes({0xC5, 0x02, 127}), 5,
     Bytes({0xC5, 0x02, 127, 0xC5, 0x02}), "", 0, ""},
    {"WriteParameterBlock", 6,
     [](ServoProtocol& p, std::string& out) {
         // One string serves as input and output: the block goes in, and the 62-byte reply comes
         // back in its place.
         out = SampleBlock();
         return p.WriteParameterBlock(out);
     },
     Bytes({0xC5, 0}) + SampleBlock(), 62, Bytes({0xC5, 0}) + SampleBlock() + Bytes({0xC5, 0}),
     Bytes({0xC5, 0}) + SampleBlock() + Bytes({0xC5, 0}), 1, ""},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw object bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTest : public ServoProtocolTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, SendsItsFrameAndReadsItsReply)
{
    const CommandCase& c = GetParam();
    host.idBoxIndex = c.idBoxIndex;
    port.deliveries = {c.line};
    std::string out;
    EXPECT_TRUE(c.run(protocol, out));
    // Comparing the whole log fixes the order as well as the calls. The purge must precede the
    // write, or bytes left from earlier traffic would be counted as part of this reply.
    EXPECT_EQ(port.log, (std::vector<std::string>{"purge", "write " + c.frame,
                                                  "read " + std::to_string(c.expectedLength)}));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(c.pauses),
                                                            std::chrono::milliseconds(500)));
    EXPECT_EQ(host.captions, (std::vector<std::string>{kTransactionCaption, kBaseTitle}));
}

TEST_P(CommandTest, ShortAnswerFailsAndLeavesTheValue)
{
    const CommandCase& c = GetParam();
    host.idBoxIndex = c.idBoxIndex;
    // One byte short is the closest miss: ReadServoId, for instance, gets its four echoed bytes
    // but no answer.
    port.deliveries = {c.line.substr(0, c.line.size() - 1)};
    std::string out;
    EXPECT_FALSE(c.run(protocol, out));
    EXPECT_EQ(out, c.outOnFailure);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(host.captions.back(), kBaseTitle);
}

TEST_P(CommandTest, LongerAnswerIsCutAndAnOddEchoAccepted)
{
    const CommandCase& c = GetParam();
    host.idBoxIndex = c.idBoxIndex;
    // Two surplus bytes must be dropped, and a changed first byte must not matter: 0xE0 becomes
    // 0xFF here.
    std::string line = c.line + Bytes({0x55, 0x66});
    line[0] = static_cast<char>(line[0] ^ 0x1F);  // the echo differs from the frame
    port.deliveries = {line};
    std::string out;
    EXPECT_TRUE(c.run(protocol, out));
    // Commands that return the raw reply give back expectedLength bytes, altered echo included, so
    // they are compared with the cut line. The others return a number as text or nothing. A new
    // row whose number had as many characters as its reply has bytes would take the wrong branch.
    if (c.out.size() == static_cast<std::size_t>(c.expectedLength)) {
        EXPECT_EQ(out, line.substr(0, static_cast<std::size_t>(c.expectedLength)));
    } else {
        EXPECT_EQ(out, c.out);
    }
}

// The name field becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// The index less one is combined with the base: 6 gives 0x80 with 5, so 0x85. Index 0 gives 0xFF
// for the bases tried, as ORing in minus one does; keeping only five bits would give 0x9F for
// 0x80. Index 32 with the ID base reaches 0xFF too, through ID 31.
TEST_F(ServoProtocolTest, CommandByteCarriesTheIdBoxIndexMinusOne)
{
    struct Case { int idBoxIndex; std::uint8_t base; std::uint8_t expected; };
    const Case cases[] = {
        {0, kPositionBase, 0xFF}, {0, kParameterReadBase, 0xFF}, {0, kIdBase, 0xFF},
        {6, kPositionBase, 0x85}, {6, kParameterReadBase, 0xA5}, {1, kParameterWriteBase, 0xC0},
        {32, kIdBase, 0xFF},
    };
    for (const Case& c : cases) {
        host.idBoxIndex = c.idBoxIndex;
        EXPECT_EQ(protocol.ServoCommandByte(c.base), c.expected) << c.idBoxIndex << " " << int(c.base);
    }
}

TEST_F(ServoProtocolTest, BlockReadWaitsOutTheLongAskThenTakesBytes4To61)
{
    host.idBoxIndex = 6;
    // Two echoed bytes and two answer bytes come before the block, so it occupies bytes 4 to 61 of
    // 62.
    const std::string line = Bytes({0xA5, 0, 0xA5, 0}) + SampleBlock();
    // Both transactions get the same proper answer. The first asks for 65 bytes to expose an
    // overlong reply; the second asks for exactly 62, and the block is taken from it.
    port.deliveries = {line, line};
    std::string block = "stale";
    ASSERT_TRUE(protocol.ReadParameterBlock(block));
    EXPECT_EQ(block, SampleBlock());
    EXPECT_EQ(port.writes, (std::vector<std::string>{Bytes({0xA5, 0}), Bytes({0xA5, 0})}));
    EXPECT_EQ(port.readCounts, (std::vector<int>{65, 62}));
    EXPECT_EQ(host.captions, (std::vector<std::string>{kTransactionCaption, kBaseTitle, kTransactionCaption,
                                                       kBaseTitle}));
}

TEST_F(ServoProtocolTest, BlockReadRefusesA65ByteAnswerWithoutASecondTransaction)
{
    // The port cuts these 68 bytes to the 65 asked for. A full first read means the answer is too
    // long, so the servo is not asked again.
    const std::string line = Bytes({0xA0, 0}) + std::string(66, '\x07');  // 68 bytes
    port.deliveries = {line};
    std::string block;
    EXPECT_FALSE(protocol.ReadParameterBlock(block));
    EXPECT_EQ(block, line.substr(0, 65));
    EXPECT_EQ(port.writes.size(), 1u);
}

// A silent first read looks no different from a merely short one, so the second transaction still
// takes place before the command fails.
TEST_F(ServoProtocolTest, BlockReadWithoutAnswerTriesTwiceAndComesBackEmpty)
{
    std::string block = "stale";
    EXPECT_FALSE(protocol.ReadParameterBlock(block));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(port.readCounts, (std::vector<int>{65, 62}));
}

// The 59 bytes are turned away before the port is touched, so there is not even a purge, and the
// caller's string is emptied.
TEST_F(ServoProtocolTest, BlockWriteRefusesABlockOfTheWrongLength)
{
    std::string block = SampleBlock() + "x";
    EXPECT_FALSE(protocol.WriteParameterBlock(block));
    EXPECT_TRUE(block.empty());
    EXPECT_TRUE(port.log.empty());
}

TEST_F(ServoProtocolTest, ClosedPortFailsEveryCommandAtOnce)
{
    // Read now returns -1, which must count as a failure and not as a length.
    port.closed = true;
    std::string reply;
    int value = 7500;
    EXPECT_FALSE(protocol.ReadServoId(reply));
    EXPECT_FALSE(protocol.WriteServoId(reply));
    EXPECT_FALSE(protocol.SendPosition(value));
    EXPECT_FALSE(protocol.ReadStretch(value));
    EXPECT_FALSE(protocol.WriteStretch(1));
    EXPECT_FALSE(protocol.ReadSpeed(value));
    EXPECT_FALSE(protocol.WriteSpeed(1));
    EXPECT_FALSE(protocol.ReadParameterBlock(reply));
    // Refilled with a proper 58 bytes; otherwise the length check would refuse the write and the
    // closed port would not be exercised.
    reply = SampleBlock();
    EXPECT_FALSE(protocol.WriteParameterBlock(reply));
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(value, 7500);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(host.captions.back(), kBaseTitle);
}

// The frame argument is overwritten with the reply, so a caller that wants to send the same frame
// again must keep a copy.
TEST_F(ServoProtocolTest, TransactReturnsTheReplyInBothArguments)
{
    std::string frame = Bytes({0xE0, 0, 0, 0});
    std::string reply = "stale";
    port.deliveries = {Bytes({0xE0, 0, 0, 0, 3})};
    protocol.Transact(frame, 5, reply);
    EXPECT_EQ(reply, Bytes({0xE0, 0, 0, 0, 3}));
    EXPECT_EQ(frame, reply);
}

// A refused length still empties both strings, so the caller cannot mistake old content for a
// reply. Nothing is purged, written or read.
TEST_F(ServoProtocolTest, TransactRefusesALengthTheBufferCannotHold)
{
    for (int length : {0, 257}) {
        std::string frame = "x";
        std::string reply = "stale";
        protocol.Transact(frame, length, reply);
        EXPECT_TRUE(frame.empty());
        EXPECT_TRUE(reply.empty());
    }
    EXPECT_TRUE(port.log.empty());
}

TEST_F(ServoProtocolTest, ATransactionRequestedDuringTheWaitIsRefused)
{
    std::string nestedFrame = Bytes({0x80, 0, 0});
    std::string nestedReply = "stale";
    bool busyDuringRead = false;
    bool reentered = false;
    port.duringRead = [&] {
        // If the nested call were let through, it would reach Read and come back here; the flag
        // stops that recursion, so the test would fail rather than overflow the stack.
        if (reentered) {
            return;
        }
        reentered = true;
        busyDuringRead = protocol.InTransaction();
        protocol.Transact(nestedFrame, 6, nestedReply);
    };
    port.deliveries = {Bytes({0xE0, 0, 0, 0, 1})};
    std::string reply;
    EXPECT_TRUE(protocol.ReadServoId(reply));
    EXPECT_TRUE(busyDuringRead);
    EXPECT_FALSE(protocol.InTransaction());
    EXPECT_TRUE(nestedFrame.empty());
    EXPECT_TRUE(nestedReply.empty());
    EXPECT_EQ(port.log, (std::vector<std::string>{"purge", "write " + Bytes({0xE0, 0, 0, 0}), "read 5"}));
    // The outer transaction alone sets the caption.
    EXPECT_EQ(host.captions, (std::vector<std::string>{kTransactionCaption, kBaseTitle}));
}

// Indexes -1 and 3 lie outside the three-row table and are ignored: no rate is set and nothing is
// thrown.
TEST_F(ServoProtocolTest, ApplyBitRateFollowsTheRateTable)
{
    for (int index : {0, 1, 2, -1, 3}) {
        protocol.ApplyBitRate(index);
    }
    EXPECT_EQ(port.log, (std::vector<std::string>{"rate 115200", "rate 625000", "rate 1250000"}));
}

TEST_F(ServoProtocolTest, ProbeFindsTheServoAtTheThirdRate)
{
    // An empty delivery stands for a rate at which the servo stays silent. The probe goes through
    // the table in order, stops at the first full reply and leaves the port at that rate.
    port.deliveries = {"", "", Bytes({0xE0, 0, 0, 0, 0x23})};
    std::string reply;
    EXPECT_EQ(protocol.ProbeBitRate(reply), 2);
    EXPECT_EQ(reply, Bytes({0xE0, 0, 0, 0, 0x23}));
    EXPECT_EQ(port.bitRate, 1250000);
    EXPECT_EQ(port.writes.size(), 3u);
}

TEST_F(ServoProtocolTest, ProbeWithoutAnswerReturnsToTheRateBoxRate)
{
    // The last rate tried is 1250000, so ending at 625000 shows that the port was set back to the
    // rate box's choice.
    host.rateBoxIndex = 1;
    std::string reply = "stale";
    EXPECT_EQ(protocol.ProbeBitRate(reply), -1);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(port.bitRate, 625000);
    EXPECT_EQ(port.writes.size(), 3u);
}

TEST_F(ServoProtocolTest, ARefusedBitRateEscapesAndLeavesNoTransactionOpen)
{
    // Bit rate errors pass through to the caller, unlike the false that a missing answer gives.
    // The busy flag must be clear afterwards, or later transactions would be refused.
    struct RefusingPort : ScriptedPort {
        void SetBitRate(int) override { throw std::runtime_error("rate refused"); }
    } refusing;
    ServoProtocol p(refusing, host, [](std::chrono::milliseconds) {});
    std::string reply;
    EXPECT_THROW(p.ApplyBitRate(2), std::runtime_error);
    EXPECT_THROW(p.ProbeBitRate(reply), std::runtime_error);
    EXPECT_FALSE(p.InTransaction());
}

}  // namespace
}  // namespace torvane::protocol
