// The transaction machinery on a scripted port with its own clock: the fast
// style's derived waits, the echo rule, the over-long gap, what a failure is
// called, what the listener sees, and the line held across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RecordingListener.h"
#include "ScriptedPort.h"
#include "servo/Commands.h"
#include "servo/Frames.h"

namespace torvane::servo {
namespace {

using namespace std::chrono_literals;
using testing::B;
using testing::Cat;
using testing::Chunk;
using testing::RecordingListener;
using testing::ScriptedPort;

Bytes BlockReply(int id) { return Cat(B({0xA0 | id, 0, 0xA0 | id, 0}), Bytes(58, 0x03)); }

std::chrono::nanoseconds Elapsed(const ScriptedPort& port) { return port.now - TimePoint{}; }

TEST(FastWait, AMissingAnswerCostsItsWireTimeAnswerDelayAndLatency)
{
    struct Case {
        int bitRate;
        std::chrono::microseconds latency;
        Bytes frame;
        std::size_t replyLength;
        std::chrono::nanoseconds wait;
    };
    const Case cases[] = {
            // 62 characters at 115200: 6458333 ns on the wire, + 1 ms answer delay.
            {115200, 0us, B({0xA0, 0}), 62, 7458333ns},
            {115200, 16ms, B({0xA0, 0}), 62, 23458333ns},
            // Short exchanges at a high rate take the floor of 5 ms...
            {1250000, 0us, B({0xE0, 0, 0, 0}), 5, 5ms},
            // ...unless the adapter holds bytes longer.
            {1250000, 16ms, B({0xA0, 0}), 62, 595200ns + 1ms + 16ms},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.bitRate = c.bitRate;
        port.latency = c.latency;
        Transactor line(port, LineRules::Fast());
        EXPECT_EQ(line.Exchange(c.frame, c.replyLength).status, Status::NoEcho);
        EXPECT_EQ(Elapsed(port), std::max<std::chrono::nanoseconds>(c.wait, 5ms)) << c.bitRate;
    }
}

TEST(FastWait, TheAnswerGetsItsAllowanceAfreshOnceTheEchoIsIn)
{
    ScriptedPort port;
    port.bitRate = 1250000;
    port.script.push_back({Chunk{4ms, B({0xA1, 0x01})}});  // a late echo, then silence
    Transactor line(port, LineRules::Fast());
    EXPECT_EQ(ReadStretch(line, 1).status, Status::NoAnswer);
    EXPECT_EQ(Elapsed(port), 4ms + 5ms);

    // An answer inside the renewed allowance is taken.
    port.now = TimePoint{};
    port.script.push_back({Chunk{4ms, B({0xA1, 0x01})}, Chunk{8ms, B({0xA1, 0x01, 60})}});
    const Result<int> stretch = ReadStretch(line, 1);
    ASSERT_TRUE(stretch.ok());
    EXPECT_EQ(stretch.value, 60);
}

TEST(FastWait, AFixedTimeOutReplacesTheDerivedWait)
{
    ScriptedPort port;
    port.script.push_back({Chunk{1ms, B({0xE0, 0, 0, 0})}});
    Transactor line(port, LineRules::Fast(20ms));
    EXPECT_EQ(ReadServoId(line).status, Status::NoAnswer);
    EXPECT_EQ(Elapsed(port), 20ms);
}

TEST(FastWait, ABlockReadIsOneTransactionThatRefusesExtraBytesInTheGap)
{
    struct Case {
        std::vector<Chunk> chunks;
        Status status;
        std::chrono::nanoseconds elapsed;
    };
    const Case cases[] = {
            {{Chunk{1ms, BlockReply(2)}}, Status::Ok, 1ms + 5ms},
            {{Chunk{1ms, BlockReply(2)}, Chunk{3ms, B({0})}}, Status::LongAnswer, 3ms},
            {{Chunk{1ms, Cat(BlockReply(2), Bytes(6, 0))}}, Status::LongAnswer, 1ms},
            // An extra byte after the gap belongs to nobody; the next purge drops it.
            {{Chunk{1ms, BlockReply(2)}, Chunk{7ms, B({0})}}, Status::Ok, 1ms + 5ms},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.bitRate = 1250000;
        port.script.push_back(c.chunks);
        Transactor line(port, LineRules::Fast());
        EXPECT_EQ(ReadParameterBlock(line, 2).status, c.status);
        EXPECT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(Elapsed(port), c.elapsed);
    }
}

TEST(FastEcho, TheReplyStartsAtTheFramesOwnEcho)
{
    struct Case {
        const char* name;
        Bytes sent;
        Status status;
        int stretch;
    };
    const Case cases[] = {
            {"a late answer to an earlier frame is passed over",
             B({0xA1, 0x02, 0xA1, 0x02, 0x5A, 0xA1, 0x01, 0xA1, 0x01, 60}), Status::Ok, 60},
            {"noise is passed over", B({0x00, 0xFF, 0xA1, 0x01, 0xA1, 0x01, 61}), Status::Ok, 61},
            {"bytes without the echo", B({0x12, 0x34, 0x56}), Status::BadEcho, 0},
            {"a flipped echo is not the frame's", B({0xA0, 0x01, 0xA1, 0x01, 62}), Status::ShortAnswer, 0},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.Answer(c.sent);
        RecordingListener listener;
        Transactor line(port, LineRules::Fast());
        line.SetListener(&listener);
        const Result<int> stretch = ReadStretch(line, 1);
        EXPECT_EQ(stretch.status, c.status) << c.name;
        EXPECT_EQ(stretch.value, c.stretch) << c.name;
        ASSERT_EQ(listener.records.size(), 1u);
        EXPECT_EQ(listener.records[0].received, c.sent) << c.name;  // every byte that came
    }
}

TEST(Transactor, AFailureSaysHowFarTheReplyCame)
{
    struct Case {
        Bytes sent;
        Status status;
    };
    const Case cases[] = {
            {B({}), Status::NoEcho},
            {B({0xA1}), Status::NoAnswer},
            {B({0xA1, 0x01}), Status::NoAnswer},
            {B({0xA1, 0x01, 0xA1}), Status::ShortAnswer},
            {B({0xA1, 0x01, 0xA1, 0x01, 60}), Status::Ok},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.Answer(c.sent);
        Transactor line(port, LineRules::Window());
        EXPECT_EQ(ReadStretch(line, 1).status, c.status) << testing::Hex(c.sent);
    }
}

TEST(Transactor, PortFailuresAreToldApart)
{
    for (Status failure : {Status::PortGone, Status::PortError}) {
        ScriptedPort port;
        port.readFailure = failure;
        Transactor line(port, LineRules::Window());
        const Result<int> read = ReadStretch(line, 1);
        EXPECT_EQ(read.status, failure);
        EXPECT_EQ(read.systemError, 5);
    }
}

TEST(Transactor, TheListenerSeesFrameEveryReceivedByteStatusAndDuration)
{
    ScriptedPort port;
    port.bitRate = 625000;
    port.script.push_back({Chunk{2ms, B({0xA1, 0x01, 0xA1})}});
    RecordingListener listener;
    Transactor line(port, LineRules::Window());
    line.SetListener(&listener);
    EXPECT_EQ(ReadStretch(line, 1).status, Status::ShortAnswer);
    ASSERT_EQ(listener.records.size(), 1u);
    const testing::Recorded& record = listener.records[0];
    EXPECT_EQ(record.frame, B({0xA1, 0x01}));
    EXPECT_EQ(record.received, B({0xA1, 0x01, 0xA1}));
    EXPECT_EQ(record.status, Status::ShortAnswer);
    EXPECT_EQ(record.replyLength, 5u);
    EXPECT_EQ(record.bitRate, 625000);
    EXPECT_EQ(record.duration, 1000ms);  // waited out the time-out for the rest
    EXPECT_EQ(listener.events.front(), "started A1 01");

    // Without a listener the exchange is the same.
    line.SetListener(nullptr);
    port.Answer(B({0xA1, 0x01, 0xA1, 0x01, 7}));
    EXPECT_EQ(ReadStretch(line, 1).value, 7);
    EXPECT_EQ(listener.records.size(), 1u);
}

TEST(Transactor, AnotherThreadWaitsUntilTheHolderLetsGo)
{
    ScriptedPort port;
    Transactor line(port, LineRules::Window());
    std::atomic<bool> released{false};
    std::atomic<bool> writtenAfterRelease{false};
    std::atomic<bool> tryHoldRefused{false};
    port.Answer(B({0xE0, 0, 0, 0, 1}));
    {
        LineHold hold = line.Hold();
        ASSERT_TRUE(hold);
        EXPECT_FALSE(line.Hold());  // this thread holds it already
        std::thread other([&] {
            tryHoldRefused = !line.TryHold();
            const Result<int> id = ReadServoId(line);
            writtenAfterRelease = released.load() && id.ok();
        });
        // Give the other thread time to reach the line; it must not get on.
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(port.writes.empty());
        released = true;
        hold = LineHold();
        other.join();
    }
    EXPECT_TRUE(tryHoldRefused);
    EXPECT_TRUE(writtenAfterRelease);
    EXPECT_EQ(port.writes.size(), 1u);
}

}  // namespace
}  // namespace torvane::servo
