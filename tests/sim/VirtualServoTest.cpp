#include "sim/VirtualServo.h"

#include <gtest/gtest.h>

#include <set>

namespace torvane::sim {
namespace {

using namespace std::chrono_literals;

const Clock::time_point t0{};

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
    EXPECT_EQ(ReadDigits(block, kRateCodeAt, 2), 10);
}

TEST(VirtualServo, AnswersEachCommandAsDocumented)
{
    struct Case {
        Bytes frame;
        Bytes answer;
    };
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
        ServoConfig config;
        config.id = 3;
        VirtualServo servo(config, t0);
        ASSERT_TRUE(servo.IsAddressed(c.frame));
        EXPECT_EQ(servo.Handle(c.frame, t0), c.answer) << std::hex << int(c.frame[0]) << " " << int(c.frame[1]);
    }
}

TEST(VirtualServo, FallsSilentAfterItsFramesNeitherActingNorAnswering)
{
    ServoConfig config;
    config.id = 3;
    config.silentAfterFrames = 2;
    VirtualServo servo(config, t0);
    EXPECT_FALSE(servo.Handle({0xA3, 0x01}, t0).empty());
    EXPECT_FALSE(servo.Handle({0x83, 0x3A, 0x4C}, t0).empty());
    EXPECT_TRUE(servo.Handle({0xA3, 0x01}, t0).empty());
    EXPECT_TRUE(servo.Handle({0xC3, 0x01, 40}, t0).empty());
    EXPECT_EQ(servo.State(t0).stretch, 60) << "a silent servo took a write";
}

TEST(VirtualServo, TakesOnlyItsOwnIdExceptIdCommands)
{
    ServoConfig config;
    config.id = 3;
    VirtualServo servo(config, t0);
    EXPECT_FALSE(servo.IsAddressed({0xA4, 0x00}));
    EXPECT_FALSE(servo.IsAddressed({0x9F, 0x00, 0x00}));
    EXPECT_TRUE(servo.IsAddressed({0xE0, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(servo.IsAddressed({0xFF, 0x01, 0x01, 0x01}));
}

TEST(VirtualServo, WritesChangeIdLiveValuesBlockAndRate)
{
    VirtualServo servo(ServoConfig{}, t0);
    EXPECT_EQ(servo.Handle({0xE5, 0x01, 0x01, 0x01}, t0), (Bytes{0xE5}));
    servo.Handle({0xC5, 0x01, 33}, t0);
    servo.Handle({0xC5, 0x02, 44}, t0);
    Block block = DefaultBlock();
    WriteDigits(block, kRateCodeAt, 2, 0);
    WriteDigits(block, kOffsetAt, 2, 200);
    EXPECT_EQ(servo.BitRate(), 115200u);
    servo.Handle(WithBlock(0xC5, 0x00, block), t0);

    const ServoState state = servo.State(t0);
    EXPECT_EQ(state.id, 5);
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
    EXPECT_EQ(servo.State(t0 + 100ms).position, 7500 + 1600);
    EXPECT_EQ(servo.State(t0 + 1s).position, 11500);
    EXPECT_EQ(servo.State(t0 + 1s).target, 11500);

    servo.SetSpeed(1);
    const Bytes answer = servo.Handle({0x81, 0x3A, 0x4C}, t0 + 1s);  // back to 7500, slowly
    EXPECT_EQ(answer, (Bytes{0x81, 11500 >> 7, 11500 & 0x7F}));
    const int later = servo.State(t0 + 1s + 127ms).position;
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
    EXPECT_EQ(servo.State(t0 + 1s).position, 10240 - 300);
    servo.Handle({0x81, 0x28, 0x00}, t0 + 1s);  // 5120
    EXPECT_EQ(servo.State(t0 + 2s).position, 5120 + 300);
    servo.Handle({0x81, 0x2A, 0x00}, t0 + 2s);  // 5376: within its reach of where it is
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
            const Bytes answer = servo.Handle({0x81, 0x00, 0x00}, t0 + i * 100ms);
            seen.push_back(answer[1] * 128 + answer[2]);
        }
        EXPECT_TRUE(servo.State(t0).freeMode);
        return seen;
    };
    const auto first = positions(7);
    EXPECT_EQ(first.front(), 7500);  // the release itself answers where the shaft is
    EXPECT_EQ(first, positions(7));
    EXPECT_NE(first, positions(8));
    EXPECT_NE(std::set<int>(first.begin(), first.end()).size(), 1u);
    for (int p : first) {
        EXPECT_GE(p, 3500);
        EXPECT_LE(p, 11500);
    }
}

}  // namespace
}  // namespace torvane::sim
