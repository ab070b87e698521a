/*
 * Drives the simulated servo directly, with no process, port or real waiting: a test hands it a
 * frame and a moment in time and checks the answer, or asks for its state at a later moment. The
 * low five bits of a command byte carry the ID, and positions travel as two bytes of seven bits.
 * The first tests cover the settings block, the commands and the writes, the later ones motion,
 * the path of a hand on a free shaft, and the loss of power. An empty answer stands for silence.
 */
#include "sim/VirtualServo.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvane::sim {
namespace {

using namespace std::chrono_literals;

// A fixed start for all tests. Time passes only through the values given to the servo, so the
// results do not depend on the speed of the machine.
const Clock::time_point t0{};

// Builds a block frame: the command, the subcommand and then the digits of the block, one to a
// byte. It serves for the write and for the answer to a read, which have the same shape.
Bytes WithBlock(std::uint8_t command, std::uint8_t sub, const Block& block)
{
    Bytes frame(2 + block.size());
    frame[0] = command;
    frame[1] = sub;
    std::copy(block.begin(), block.end(), frame.begin() + 2);
    return frame;
}

TEST(ServoBlock, DefaultIsRealistic)
{
    const Block block = DefaultBlock();
    // A digit holds four bits, so a value is spread over several of them. For example, the forward
    // limit 11500 is 0x2CEC and needs four.
    for (std::uint8_t digit : block)
        EXPECT_LE(digit, 15);
    for (int at : kCheckWordAt) {
        EXPECT_GE(ReadDigits(block, at, 4), 30000);
        EXPECT_LE(ReadDigits(block, at, 4), 45000);
    }
    EXPECT_EQ(ReadDigits(block, kVersionAt, 2), 18);
    EXPECT_EQ(ReadDigits(block, kForwardLimitAt, 4), 11500);
    EXPECT_EQ(ReadDigits(block, kReverseLimitAt, 4), 3500);
    EXPECT_EQ(ReadDigits(block, kOffsetAt, 2), 220);
    // Rate code 10 goes with 115200 bit/s, the rate a servo with default settings reports below.
    EXPECT_EQ(ReadDigits(block, kRateCodeAt, 2), 10);
}

TEST(VirtualServo, AnswersEachCommandAsDocumented)
{
    struct Case {
        Bytes frame;
        Bytes answer;
    };
    // The block is written back unchanged, so that case tests the acknowledgement alone. It is
    // just the first two bytes of the frame, as for the other writes.
    const Block block = DefaultBlock();
    const Bytes blockAnswer = WithBlock(0xA3, 0x00, block);
    const Bytes blockWrite = WithBlock(0xC3, 0x00, block);
    const std::vector<Case> cases{
            {{0xE0, 0x00, 0x00, 0x00}, {0xE3}},
            {{0x83, 0x3A, 0x4C}, {0x83, 0x3A, 0x4C}},  // answers where it is: 7500
            {{0xA3, 0x00}, blockAnswer},
            {{0xA3, 0x01}, {0xA3, 0x01, 60}},
            {{0xA3, 0x02}, {0xA3, 0x02, 127}},
            {blockWrite, {0xC3, 0x00}},
            {{0xC3, 0x01, 40}, {0xC3, 0x01}},
            {{0xC3, 0x02, 90}, {0xC3, 0x02}},
            {{0xA3, 0x07}, {}},
            {{0xC3, 0x07, 1}, {}},
            {{0xE3, 0x05, 0x00, 0x00}, {}},
    };
    for (const auto& c : cases) {
        // A new servo for each case, so a write in one cannot change the answer of the next.
        ServoConfig config;
        config.id = 3;
        VirtualServo servo(config, t0);
        // The frames that get no answer are still addressed to this servo. Their silence therefore
        // comes from Handle, which does not know the subcommand.
        ASSERT_TRUE(servo.IsAddressed(c.frame));
        EXPECT_EQ(servo.Handle(c.frame, t0), c.answer) << std::hex << int(c.frame[0]) << " " << int(c.frame[1]);
    }
}

TEST(VirtualServo, FallsSilentAfterItsFramesNeitherActingNorAnswering)
{
    ServoConfig config;
    config.id = 3;
    // The first two frames are answered as usual, and the third and fourth are not.
    config.silentAfterFrames = 2;
    VirtualServo servo(config, t0);
    EXPECT_FALSE(servo.Handle({0xA3, 0x01}, t0).empty());
    EXPECT_FALSE(servo.Handle({0x83, 0x3A, 0x4C}, t0).empty());
    EXPECT_TRUE(servo.Handle({0xA3, 0x01}, t0).empty());
    EXPECT_TRUE(servo.Handle({0xC3, 0x01, 40}, t0).empty());
    // Read from the state, since the servo no longer answers. The fourth frame tried to write 40,
    // and the stretch must still be 60.
    EXPECT_EQ(servo.State(t0).stretch, 60) << "a silent servo took a write";
}

TEST(VirtualServo, TakesOnlyItsOwnIdExceptIdCommands)
{
    ServoConfig config;
    config.id = 3;
    VirtualServo servo(config, t0);
    // 0xA4 is a read for ID 4 and 0x9F a position command for ID 31, so neither is for ID 3. 0xE0
    // and 0xFF are ID commands and reach the servo whatever their low bits say.
    EXPECT_FALSE(servo.IsAddressed({0xA4, 0x00}));
    EXPECT_FALSE(servo.IsAddressed({0x9F, 0x00, 0x00}));
    EXPECT_TRUE(servo.IsAddressed({0xE0, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(servo.IsAddressed({0xFF, 0x01, 0x01, 0x01}));
}

TEST(VirtualServo, WritesChangeIdLiveValuesBlockAndRate)
{
    VirtualServo servo(ServoConfig{}, t0);
    // The answer already carries the new ID, and the frames after this one have to use it: 0xC5 is
    // 0xC0 with ID 5.
    EXPECT_EQ(servo.Handle({0xE5, 0x01, 0x01, 0x01}, t0), (Bytes{0xE5}));
    servo.Handle({0xC5, 0x01, 33}, t0);
    servo.Handle({0xC5, 0x02, 44}, t0);
    Block block = DefaultBlock();
    WriteDigits(block, kRateCodeAt, 2, 0);
    WriteDigits(block, kOffsetAt, 2, 200);
    // Changing the local copy of the block does nothing yet; the rate follows once the block is
    // written to the servo.
    EXPECT_EQ(servo.BitRate(), 115200u);
    servo.Handle(WithBlock(0xC5, 0x00, block), t0);

    const ServoState state = servo.State(t0);
    EXPECT_EQ(state.id, 5);
    // The live stretch and speed keep the values written before the block: writing the block does
    // not load them from it. The rate code does take effect at once.
    EXPECT_EQ(state.stretch, 33);
    EXPECT_EQ(state.speed, 44);
    EXPECT_EQ(state.block, block);
    EXPECT_EQ(state.rateCode, 0);
    EXPECT_EQ(servo.BitRate(), 1250000u);
}

TEST(VirtualServo, MovesTowardTheTargetAtItsSpeedWithinTheLimiters)
{
    ServoConfig config;
    config.speed = 127;  // 16 units per ms
    VirtualServo servo(config, t0);
    servo.Handle({0x81, 0x7F, 0x7F}, t0);  // 16383: beyond the forward limiter
    // 100 ms at 16 units per ms is 1600 units. The limit is 4000 units away and reached after 250
    // ms, so one second is more than enough.
    EXPECT_EQ(servo.State(t0 + 100ms).position, 7500 + 1600);
    EXPECT_EQ(servo.State(t0 + 1s).position, 11500);
    // The target itself is cut to the limit, not just the movement.
    EXPECT_EQ(servo.State(t0 + 1s).target, 11500);

    servo.SetSpeed(1);
    const Bytes answer = servo.Handle({0x81, 0x3A, 0x4C}, t0 + 1s);  // back to 7500, slowly
    // The answer tells where the shaft is when the command comes, not where it is going. 11500 is
    // sent as 89 and 108, since 89 * 128 + 108 = 11500.
    EXPECT_EQ(answer, (Bytes{0x81, 11500 >> 7, 11500 & 0x7F}));
    const int later = servo.State(t0 + 1s + 127ms).position;
    // Speed 1 is 1/127 of the full 16 units per ms, so 127 ms move the shaft by 16 units.
    EXPECT_EQ(later, 11500 - 16);
}

TEST(VirtualServo, AServoHeldBackStopsShortOfEveryTargetInEitherDirection)
{
    ServoConfig config;
    config.speed = 127;
    config.heldBack = 300;
    VirtualServo servo(config, t0);
    servo.Handle({0x81, 0x50, 0x00}, t0);  // 10240
    EXPECT_EQ(servo.State(t0 + 100ms).position, 7500 + 1600) << "it moves at its speed until held";
    // The shaft stops 300 short of the target on the side it comes from: 9940 on the way up to
    // 10240, and 5420 on the way down to 5120.
    EXPECT_EQ(servo.State(t0 + 1s).position, 10240 - 300);
    servo.Handle({0x81, 0x28, 0x00}, t0 + 1s);  // 5120
    EXPECT_EQ(servo.State(t0 + 2s).position, 5120 + 300);
    servo.Handle({0x81, 0x2A, 0x00}, t0 + 2s);  // 5376: within its reach of where it is
    // The new target 5376 is 44 away from 5420, which is less than the 300 it is held back by, so
    // the shaft must not move at all.
    EXPECT_EQ(servo.State(t0 + 3s).position, 5120 + 300) << "it moved where the load holds it";
}

TEST(VirtualServo, FreeRequestReleasesAndDriftsTheSameWayForTheSameSeed)
{
    auto positions = [](std::uint32_t seed) {
        ServoConfig config;
        config.seed = seed;
        VirtualServo servo(config, t0);
        std::vector<int> seen;
        for (int i = 0; i < 200; ++i) {
            // Position 0 is no target but the request to let the shaft go. Repeating it every 100
            // ms also reads the position, which here follows 20 s of drift.
            const Bytes answer = servo.Handle({0x81, 0x00, 0x00}, t0 + i * 100ms);
            seen.push_back(answer[1] * 128 + answer[2]);
        }
        EXPECT_TRUE(servo.State(t0).freeMode);
        return seen;
    };
    const auto first = positions(7);
    EXPECT_EQ(first.front(), 7500);  // the release itself answers where the shaft is
    // The same seed must give the same drift, so a run can be repeated, and another seed a
    // different one. The checks below make sure that it drifts at all and stays within the limits.
    EXPECT_EQ(first, positions(7));
    EXPECT_NE(first, positions(8));
    EXPECT_NE(std::set<int>(first.begin(), first.end()).size(), 1u);
    for (int p : first) {
        EXPECT_GE(p, 3500);
        EXPECT_LE(p, 11500);
    }
}

TEST(ShaftPath, GoesEvenlyThroughItsPointsFromWhereTheShaftWasAndHoldsTheLast)
{
    // One path has a point at 0 ms and so ignores the start position 5000. The other has its first
    // point at 200 ms and moves there from 5000: after 100 ms it is halfway to 8000, at 6500.
    const ShaftPath fromNow({{0ms, 7500}, {500ms, 9000}, {1500ms, 6000}});
    const ShaftPath later({{200ms, 8000}});
    const struct {
        const ShaftPath& path;
        Clock::duration elapsed;
        double expected;
    } cases[] = {
            {fromNow, 0ms, 7500},    {fromNow, 250ms, 8250}, {fromNow, 500ms, 9000}, {fromNow, 1000ms, 7500},
            {fromNow, 1500ms, 6000}, {fromNow, 1h, 6000},    {later, 0ms, 5000},     {later, 100ms, 6500},
            {later, 200ms, 8000},    {later, 300ms, 8000},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.path.PositionAt(c.elapsed, 5000), c.expected)
                << std::chrono::duration_cast<std::chrono::milliseconds>(c.elapsed).count() << " ms";
}

TEST(ShaftPath, RefusesAPathItCannotFollowNamingThePoint)
{
    // Points are counted from 1 in the messages, and two points at the same time are refused like
    // a step back. In the last case all points are equal, so their times do not rise either; the
    // number of points has to be refused first.
    const struct {
        std::vector<PathPoint> points;
        std::string says;
    } cases[] = {
            {{}, "at least one point"},
            {{{0ms, 7500}, {0ms, 8000}}, "point 2 (0:8000): its time must come after"},
            {{{500ms, 7500}, {100ms, 8000}}, "point 2 (100:8000): its time must come after"},
            {{{-1ms, 7500}}, "point 1 (-1:7500): its time is 0..3600000 ms"},
            {{{kMaxPathTime + 1ms, 7500}}, "its time is 0..3600000 ms"},
            {{{0ms, 16384}}, "point 1 (0:16384): its position is 0..16383"},
            {{{0ms, -1}}, "its position is 0..16383"},
            {std::vector<PathPoint>(kMaxPathPoints + 1), "at most 1000 points"},
    };
    for (const auto& c : cases) {
        try {
            ShaftPath path(c.points);
            // Reached only if the constructor took the path, which is a failure for all of these
            // cases.
            ADD_FAILURE() << "taken: " << c.says;
        } catch (const std::invalid_argument& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos) << refused.what();
        }
    }
}

// Puts the two seven-bit halves together: 0x3A 0x4C is 58 * 128 + 76 = 7500. The answer must have
// three bytes; this is not checked, so it does not suit a silent servo.
int Position(const Bytes& answer) { return answer[1] * 128 + answer[2]; }

TEST(VirtualServo, AFreeShaftFollowsTheHandsPathUntilAPositionCommandTakesItBack)
{
    VirtualServo servo(ServoConfig{}, t0);
    const ShaftPath path({{0ms, 6000}, {400ms, 9000}});
    EXPECT_FALSE(servo.FollowPath(path, t0)) << "it holds its shaft at 7500";
    EXPECT_FALSE(servo.State(t0).followsPath);

    servo.Handle({0x81, 0x00, 0x00}, t0);  // free
    // The path's time counts from this moment, not from t0. Its first point is at 0 ms, so the
    // shaft is at 6000 at once, and 100 ms of the 400 add a quarter of the 3000 units: 6750.
    ASSERT_TRUE(servo.FollowPath(path, t0 + 1s));
    EXPECT_EQ(Position(servo.Handle({0x81, 0x00, 0x00}, t0 + 1s)), 6000);
    EXPECT_EQ(Position(servo.Handle({0x81, 0x00, 0x00}, t0 + 1s + 100ms)), 6750);
    EXPECT_EQ(Position(servo.Handle({0x81, 0x00, 0x00}, t0 + 1s + 300ms)), 8250);
    for (int i = 0; i < 20; ++i)  // the hand holds it at the last point: no drift
        EXPECT_EQ(Position(servo.Handle({0x81, 0x00, 0x00}, t0 + 2s + i * 100ms)), 9000);

    // A real target ends the path, whereas the free requests above left it running.
    servo.Handle({0x81, 0x3A, 0x4C}, t0 + 5s);  // to 7500: the motor takes the shaft
    EXPECT_FALSE(servo.State(t0 + 5s).followsPath);
    EXPECT_EQ(servo.State(t0 + 6s).position, 7500);
}

TEST(VirtualServo, UnpluggedItNeitherHearsNorAnswersAndPowersUpKeepingWhatWasWritten)
{
    ServoConfig config;
    config.plugged = false;
    VirtualServo servo(config, t0);
    // Without power not even the ID commands reach it, although they otherwise ignore the ID.
    EXPECT_FALSE(servo.IsAddressed({0xE0, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(servo.IsAddressed({0xA1, 0x00}));
    EXPECT_FALSE(servo.State(t0).plugged);
    EXPECT_TRUE(servo.State(t0).freeMode) << "no power, no torque";

    servo.PlugIn(t0);
    ASSERT_TRUE(servo.IsAddressed({0xA1, 0x00}));
    servo.Handle({0xE5, 0x01, 0x01, 0x01}, t0);
    Block block = DefaultBlock();
    WriteDigits(block, kRateCodeAt, 2, 1);
    WriteDigits(block, kStretchAt, 2, 80);
    WriteDigits(block, kSpeedAt, 2, 100);
    servo.Handle(WithBlock(0xC5, 0x00, block), t0);
    // Live values that differ from the block, so the checks at the end can tell which of the two
    // survives the loss of power.
    servo.Handle({0xC5, 0x01, 12}, t0);  // live values only
    servo.Handle({0xC5, 0x02, 13}, t0);
    servo.Handle({0x85, 0x3A, 0x4C}, t0);  // holds its shaft
    ASSERT_FALSE(servo.State(t0).freeMode);

    servo.Unplug(t0 + 1s);
    EXPECT_FALSE(servo.IsAddressed({0xE0, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(servo.FollowPath(ShaftPath({{0ms, 5000}}), t0 + 1s)) << "a hand turns an unpowered shaft";
    // What was written as ID and block must survive, while the live values and the hold on the
    // shaft must not. The shaft stays where the hand put it, at 5000.
    servo.PlugIn(t0 + 2s);
    const ServoState state = servo.State(t0 + 2s);
    EXPECT_TRUE(state.plugged);
    EXPECT_EQ(state.id, 5);
    EXPECT_EQ(state.block, block);
    EXPECT_EQ(servo.BitRate(), 625000u);
    EXPECT_TRUE(state.freeMode) << "it comes up free";
    EXPECT_EQ(state.position, 5000);
    // The block's stretch of 80 comes up as a live value of 40, half of it, while the speed of 100
    // comes up unchanged. The 12 and 13 written live are gone.
    EXPECT_EQ(state.stretch, 40) << "the live values come from the block";
    EXPECT_EQ(state.speed, 100);
}

}  // namespace
}  // namespace torvane::sim
