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

TEST(FastWait, AMissingEchoIsAwaitedGenerouslyWhateverTheLatency)
{
    for (const int bitRate : {115200, 1250000}) {
        ScriptedPort port;
        port.bitRate = bitRate;
        Transactor line(port, LineRules::Fast());
        EXPECT_EQ(ReadStretch(line, 1).status, Status::NoEcho);
        EXPECT_EQ(Elapsed(port), WireTime(2, bitRate) + kEchoAllowance) << bitRate;
    }
}

TEST(FastWait, AMissingAnswerCostsItsWireTimeDelayAndLatencyButAtLeastAWhileAfterTheEcho)
{
    struct Case {
        int bitRate;
        std::chrono::microseconds echoLate;  // beyond the echo's own wire time
        std::chrono::microseconds sysfs;  // the latency the driver shows
        std::chrono::nanoseconds elapsed;
    };
    // A stretch read: 2 characters out, 5 back (echo included).
    const Case cases[] = {
            // The shortest wait after the echo covers the answer's wire time, delay and margin...
            {115200, 0us, 0us, 208333ns + kShortestAnswerWait},
            {115200, 16ms, 0us, 208333ns + 16ms + kShortestAnswerWait},
            {1250000, 32ms, 0us, 19200ns + 32ms + kShortestAnswerWait},
            // ...but not a latency the echo did not show: what the driver says counts
            // until echoes have shown better.
            {1250000, 0us, 16ms, 48000ns + 1ms + 16ms + 2ms},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.bitRate = c.bitRate;
        port.latency = c.sysfs;
        port.script.push_back(
                {Chunk{std::chrono::duration_cast<std::chrono::microseconds>(WireTime(2, c.bitRate)) + c.echoLate,
                       B({0xA1, 0x01})}});
        Transactor line(port, LineRules::Fast());
        EXPECT_EQ(ReadStretch(line, 1).status, Status::NoAnswer);
        EXPECT_NEAR(Elapsed(port).count(), c.elapsed.count(), 1000) << c.bitRate << " " << c.echoLate.count();
    }
}

TEST(FastWait, TheLearntLatencyRisesAtOnceAndFallsOnlyAfterSixteenShortExchanges)
{
    DeliveryLatency latency;
    EXPECT_EQ(latency.Estimate(16ms), 16ms);
    latency.Learn(20ms);
    EXPECT_EQ(latency.Estimate(16ms), 20ms);
    latency.Learn(1s);
    EXPECT_EQ(latency.Estimate(0ms), kEchoAllowance);
    for (std::size_t i = 0; i + 2 < DeliveryLatency::kSamples; ++i)
        latency.Learn(1ms);
    EXPECT_EQ(latency.Estimate(16ms), kEchoAllowance);  // the largest of the last sixteen
    latency.Learn(1ms);
    latency.Learn(1ms);
    EXPECT_EQ(latency.Estimate(16ms), 1ms);  // the driver's figure no longer counts either
}

TEST(FastWait, AnAdapterLearntSlowGivesTheNextMissingAnswerItsLatency)
{
    ScriptedPort port;
    port.bitRate = 1250000;
    port.Answer(B({0xA1, 0x01, 0xA1, 0x01, 60}));
    port.script.back()[0].at = 16ms;  // the whole reply in one late packet
    Transactor line(port, LineRules::Fast());
    ASSERT_TRUE(ReadStretch(line, 1).ok());
    // Then an echo in no time: the answer still gets the latency learnt before.
    port.now = TimePoint{};
    port.script.push_back({Chunk{0us, B({0xA1, 0x01})}});
    EXPECT_EQ(ReadStretch(line, 1).status, Status::NoAnswer);
    EXPECT_GE(Elapsed(port), 16ms + 1ms + 2ms);
}

TEST(FastWait, AFixedTimeOutReplacesTheDerivedWaits)
{
    ScriptedPort port;
    port.script.push_back({Chunk{1ms, B({0xE0, 0, 0, 0})}});
    Transactor line(port, LineRules::Fast(20ms));
    EXPECT_EQ(ReadServoId(line).status, Status::NoAnswer);
    EXPECT_EQ(Elapsed(port), 20ms);
    port.now = TimePoint{};
    EXPECT_EQ(ReadServoId(line).status, Status::NoEcho);
    EXPECT_EQ(Elapsed(port), 20ms);
}

TEST(FastWait, BeforeTheRateChangesWhatComesLateIsAwaitedAndDropped)
{
    ScriptedPort port;
    // The echo at once, the answer just after its deadline (5 ms).
    port.script.push_back({Chunk{0us, B({0xA1, 0x01})}, Chunk{6ms, B({0xA1, 0x01, 60})}});
    Transactor line(port, LineRules::Fast());
    EXPECT_EQ(ReadStretch(line, 1).status, Status::NoAnswer);
    ASSERT_TRUE(line.SetBitRate(625000).ok());
    EXPECT_GE(Elapsed(port), 6ms + QuietGap(115200, line.LearntLatency()));
    const std::vector<std::string> tail(port.log.end() - 3, port.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"read 256", "discard", "rate 625000"}));
}

TEST(FastWait, ABlockReadIsOneTransactionThatRefusesExtraBytesInTheGap)
{
    struct Case {
        std::vector<Chunk> chunks;
        Status status;
        std::chrono::nanoseconds elapsed;
    };
    // Four characters at 1250000 bit/s and the margin.
    constexpr std::chrono::nanoseconds kQuietGap = 38400ns + 2ms;
    const Case cases[] = {
            {{Chunk{1ms, BlockReply(2)}}, Status::Ok, 1ms + kQuietGap},
            {{Chunk{1ms, BlockReply(2)}, Chunk{2ms, B({0})}}, Status::LongAnswer, 2ms},
            {{Chunk{1ms, Cat(BlockReply(2), Bytes(6, 0))}}, Status::LongAnswer, 1ms},
            // An extra byte after the gap belongs to nobody; the next purge drops it.
            {{Chunk{1ms, BlockReply(2)}, Chunk{4ms, B({0})}}, Status::Ok, 1ms + kQuietGap},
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
