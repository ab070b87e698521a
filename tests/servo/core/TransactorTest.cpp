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
#include "servo/ParameterBlock.h"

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

TEST(FastWait, AMissingAnswerCostsItsWireTimeTheLatencyAndTheAllowanceOfALineNoAnswerTaughtYet)
{
    struct Case {
        int bitRate;
        std::chrono::microseconds echoLate;  // beyond the echo's own wire time
        std::optional<std::chrono::microseconds> sysfs;  // the latency the driver shows
        std::chrono::nanoseconds elapsed;
    };
    // A stretch read: 2 characters out, 5 back (echo included); no answer has
    // shown its delay yet.
    const Case cases[] = {
            {115200, 0us, std::nullopt, 520833ns + kUntaughtAllowance},
            // The echo's lateness counts for its own answer...
            {115200, 16ms, std::nullopt, 520833ns + 16ms + kUntaughtAllowance},
            {1250000, 32ms, std::nullopt, 48000ns + 32ms + kUntaughtAllowance},
            // ...and a latency the echo did not show: what the driver says counts
            // until echoes have shown better.
            {1250000, 0us, 16ms, 48000ns + 16ms + kUntaughtAllowance},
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
    EXPECT_GE(Elapsed(port), 16ms + kAnswerMargin);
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

TEST(FastWait, BeforeTheRateChangesWhatComesLateIsAwaitedDroppedAndCountedAsALateAnswer)
{
    ScriptedPort port;
    // The echo at once, the answer just after its deadline (about 5.5 ms).
    port.script.push_back({Chunk{0us, B({0xA1, 0x01})}, Chunk{6ms, B({0xA1, 0x01, 60})}});
    Transactor line(port, LineRules::Fast());
    const std::chrono::nanoseconds allowance = line.AnswerAllowance();
    EXPECT_EQ(ReadStretch(line, 1).status, Status::NoAnswer);
    ASSERT_TRUE(line.SetBitRate(625000).ok());
    EXPECT_GE(Elapsed(port), 6ms + QuietGap(115200, line.LearntLatency()));
    const std::vector<std::string> tail(port.log.end() - 3, port.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"read 256", "discard", "rate 625000"}));
    // The answers after it get more than twice the allowance that was too short.
    EXPECT_EQ(line.LateAnswers(), 1u);
    EXPECT_GT(line.AnswerAllowance(), 2 * allowance);
}

TEST(FastWait, ALateAnswerFoundByTheNextExchangeOrBeforeItsEchoWidensTheAllowance)
{
    // Probes of IDs 1 and 2, as a scan sends them.
    const Bytes lateAnswer = B({0xA1, 0x01, 60});
    struct Case {
        const char* name;
        std::vector<Chunk> second;  // what the probe of ID 2 gets
    };
    const Case cases[] = {
            {"waiting at the purge", {Chunk{0us, B({0xA2, 0x01})}}},
            {"before the next echo", {Chunk{0us, Cat(lateAnswer, B({0xA2, 0x01}))}}},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        // The first probe gives up on its answer, which comes 6 ms after the echo.
        port.script.push_back({Chunk{0us, B({0xA1, 0x01})}, Chunk{6ms, lateAnswer}});
        port.script.push_back(c.second);
        Transactor line(port, LineRules::Fast());
        const std::chrono::nanoseconds allowance = line.AnswerAllowance();
        EXPECT_EQ(ReadStretch(line, 1).status, Status::NoAnswer) << c.name;
        port.now += 5ms;  // the answer has come meanwhile
        EXPECT_EQ(ReadStretch(line, 2).status, Status::NoAnswer) << c.name;
        EXPECT_EQ(line.LateAnswers(), 1u) << c.name;
        EXPECT_GT(line.AnswerAllowance(), 2 * allowance) << c.name;
    }
}

TEST(FastWait, TheAllowanceFollowsTheDelayTheAnswersShowAndAServoThatAnsweredKeepsTheUntaughtOne)
{
    // A stretch read at 115200 bit/s: the whole reply is due 520833 ns after
    // the send at no latency; this servo's answers come 300 us later.
    ScriptedPort port;
    for (int i = 0; i < 3; ++i)
        port.script.push_back({Chunk{209us, B({0xA1, 0x01})}, Chunk{821us, B({0xA1, 0x01, 60})}});
    Transactor line(port, LineRules::Fast());
    EXPECT_EQ(line.AnswerAllowance(), kUntaughtAllowance);
    for (int i = 0; i < 3; ++i) {
        port.now = TimePoint{};
        ASSERT_TRUE(ReadStretch(line, 1).ok());
    }
    const auto shown = 821us - 520833ns - (209us - 208333ns);  // beyond the echo's lateness too
    EXPECT_NEAR(line.AnswerAllowance().count(), (AnswerDelay::kFactor * shown + kAnswerMargin).count(), 1000);
    // A servo that is not there then costs only that much beyond its wire time
    // and the latency the echoes showed.
    port.now = TimePoint{};
    port.script.push_back({Chunk{209us, B({0xA2, 0x01})}});
    EXPECT_EQ(ReadStretch(line, 2).status, Status::NoAnswer);
    EXPECT_NEAR(Elapsed(port).count(), (520833ns + line.LearntLatency() + line.AnswerAllowance()).count(), 1000);
    EXPECT_LT(Elapsed(port), 520833ns + kUntaughtAllowance);
    // The servo that answered is given more when it falls silent: that is a
    // failure, not a probe's news.
    port.now = TimePoint{};
    port.script.push_back({Chunk{209us, B({0xA1, 0x01})}});
    EXPECT_EQ(ReadStretch(line, 1).status, Status::NoAnswer);
    EXPECT_NEAR(Elapsed(port).count(), (520833ns + line.LearntLatency() + kUntaughtAllowance).count(), 1000);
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
        port.latency = 0us;  // as the driver tells
        port.script.push_back(c.chunks);
        Transactor line(port, LineRules::Fast());
        EXPECT_EQ(ReadParameterBlock(line, 2).status, c.status);
        EXPECT_EQ(port.writes.size(), 1u);
        EXPECT_EQ(Elapsed(port), c.elapsed);
    }
}

TEST(FastWait, TheGapForExtraBytesCoversTheAdaptersNextPacketLearntOrNot)
{
    // 68 bytes back to a block read: the first 62 in one full packet at once,
    // the 6 extra in the adapter's next packet, its latency later.
    struct Case {
        const char* name;
        std::optional<std::chrono::microseconds> sysfs;
        bool shortExchangeFirst;  // a stretch read whose echo came 16 ms late
        std::chrono::microseconds latency;
    };
    const Case cases[] = {
            {"nothing taught: a safe default", std::nullopt, false, 16ms},
            {"nothing taught: a safe default", std::nullopt, false, 32ms},
            {"the driver tells", 32ms, false, 32ms},
            {"an earlier short exchange taught it", std::nullopt, true, 16ms},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.bitRate = 1250000;
        port.latency = c.sysfs;
        if (c.shortExchangeFirst)
            port.script.push_back({Chunk{16ms, B({0xA1, 0x01, 0xA1, 0x01, 60})}});
        port.script.push_back({Chunk{600us, BlockReply(2)}, Chunk{600us + c.latency, Bytes(6, 0)}});
        Transactor line(port, LineRules::Fast());
        if (c.shortExchangeFirst) {
            ASSERT_TRUE(ReadStretch(line, 1).ok());
        }
        port.now = TimePoint{};
        EXPECT_EQ(ReadParameterBlock(line, 2).status, Status::LongAnswer) << c.name << " " << c.latency.count();
    }
    // A block read that an earlier exchange showed to come at once waits only
    // the few characters and the margin.
    ScriptedPort port;
    port.bitRate = 1250000;
    port.script.push_back({Chunk{20us, B({0xA1, 0x01})}, Chunk{80us, B({0xA1, 0x01, 60})}});
    port.script.push_back({Chunk{600us, BlockReply(2)}});
    Transactor line(port, LineRules::Fast());
    ASSERT_TRUE(ReadStretch(line, 1).ok());
    port.now = TimePoint{};
    EXPECT_EQ(ReadParameterBlock(line, 2).status, Status::Ok);
    EXPECT_LT(Elapsed(port), 600us + 38400ns + 1ms + kDeliveryMargin);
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
            {"bytes without the echo", B({0x12, 0x34, 0x56, 0x78}), Status::BadEcho, 0},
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

TEST(FastEcho, AServosAnswerWithoutTheEchoIsAnAdapterThatDoesNotHearWhatItSends)
{
    const ParameterBlock block = *ParameterBlock::FromBytes(Bytes(ParameterBlock::kSize, 0x03));
    struct Case {
        const char* name;
        Bytes frame;
        std::size_t replyLength;
        Bytes answer;  // what such an adapter brings back: the answer alone
        Status onAnEchoingLine;  // the same bytes once the line has shown its echo
    };
    const Case cases[] = {
            {"ID read", IdReadFrame(), kIdReplyLength, B({0xE3}), Status::BadEcho},
            {"ID read, ID 0", IdReadFrame(), kIdReplyLength, B({0xE0}), Status::NoAnswer},
            {"stretch read", LiveReadFrame(3, kStretchSub), kLiveReadReplyLength, B({0xA3, 0x01, 60}),
             Status::ShortAnswer},
            {"position", PositionFrame(3, 7600), kPositionReplyLength, B({0x83, 58, 76}), Status::BadEcho},
            {"block read", BlockReadFrame(3), kBlockReplyLength,
             Cat(B({0xA3, 0}), Bytes(block.Bytes().begin(), block.Bytes().end())), Status::ShortAnswer},
            {"block write", BlockWriteFrame(3, block), kBlockReplyLength, B({0xC3, 0}), Status::NoAnswer},
    };
    for (const Case& c : cases) {
        ScriptedPort port;
        port.Answer(c.answer);
        port.Answer(LiveReadFrame(5, kStretchSub));  // an echo, nothing more
        port.Answer(c.answer);
        Transactor line(port, LineRules::Fast());
        EXPECT_EQ(line.Exchange(c.frame, c.replyLength).status, Status::AnswerWithoutEcho) << c.name;
        EXPECT_EQ(ReadStretch(line, 5).status, Status::NoAnswer) << c.name;
        EXPECT_EQ(line.Exchange(c.frame, c.replyLength).status, c.onAnEchoingLine) << c.name;
    }
    // Nothing at all, or the echo alone, is not such an adapter.
    ScriptedPort port;
    port.Silence();
    port.Answer(PositionFrame(3, 7600));
    Transactor line(port, LineRules::Fast());
    EXPECT_EQ(SendPosition(line, 3, 7600).status, Status::NoEcho);
    EXPECT_EQ(SendPosition(line, 3, 7600).status, Status::NoAnswer);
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
