// Command frames, reply decoding, frame descriptions and angle conversions.
#include <gtest/gtest.h>

#include <cstdint>

#include "ScriptedPort.h"
#include "servo/Angles.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"

namespace torvane::servo {
namespace {

using testing::B;

// Checks the pure functions below the transactions: building command frames, decoding replies,
// describing frames for a log, looking up bit rates and converting between angles, positions and
// slider steps. Nothing here needs a port, so the tests are mostly tables of inputs and expected
// results. The angle tests concentrate on exact halves, which round away from zero, and on inputs
// so large that 32-bit arithmetic would wrap.
TEST(Frames, CommandByteCarriesTheIdAndMinusOneGivesFF)
{
    struct Case {
        int id;
        std::uint8_t base;
        std::uint8_t expected;
    };
    // The ID is or-ed into the base, 0x80 | 5 = 0x85, while -1 gives 0xFF whatever the base. For
    // the ID base, 31 gives 0xFF as well, so that byte alone does not tell the two apart.
    const Case cases[] = {
            {-1, kPositionBase, 0xFF}, {-1, kParameterReadBase, 0xFF}, {-1, kIdBase, 0xFF},
            {5, kPositionBase, 0x85},  {5, kParameterReadBase, 0xA5},  {0, kParameterWriteBase, 0xC0},
            {31, kIdBase, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandByte(c.base, c.id), c.expected) << c.id << " " << int(c.base);
    EXPECT_EQ(IdWriteFrame(-1), B({0xFF, 1, 1, 1}));
    // 32 is the first ID that needs a sixth bit, which would spill into the base. -2 has no
    // meaning of its own, unlike -1.
    EXPECT_FALSE(IsCommandId(32));
    EXPECT_FALSE(IsCommandId(-2));
}

TEST(Frames, EachCommandHasItsFrame)
{
    ParameterBlock block;
    // Stores the digits 1 and 2 at the start, so the write frame can be checked for carrying the
    // block right behind its two header bytes.
    block.SetValue(0, 2, 0x12);
    const std::pair<Bytes, Bytes> cases[] = {
            {IdReadFrame(), B({0xE0, 0, 0, 0})},
            {IdWriteFrame(5), B({0xE5, 1, 1, 1})},
            {PositionFrame(0, 7500), B({0x80, 0x3A, 0x4C})},
            {PositionFrame(0, 0), B({0x80, 0, 0})},
            {PositionFrame(0, 16383), B({0x80, 0x7F, 0x7F})},
            {LiveReadFrame(5, kStretchSub), B({0xA5, 0x01})},
            {LiveWriteFrame(5, kSpeedSub, 127), B({0xC5, 0x02, 127})},
            {BlockReadFrame(5), B({0xA5, 0x00})},
    };
    for (const auto& [frame, expected] : cases)
        EXPECT_EQ(frame, expected);
    const Bytes write = BlockWriteFrame(5, block);
    // Two header bytes and 58 digits. This is an ASSERT because the next line takes iterators into
    // the first four bytes.
    ASSERT_EQ(write.size(), 60u);
    EXPECT_EQ(Bytes(write.begin(), write.begin() + 4), B({0xC5, 0x00, 0x01, 0x02}));
}

TEST(Frames, RepliesYieldTheirValues)
{
    EXPECT_EQ(PositionOfReply(B({0x80, 0x3A, 0x4C, 0x00, 0x3A, 0x4C})), 7500);
    EXPECT_EQ(PositionOfReply(B({0x80, 0, 0, 0, 0xFF, 0xFF})), 32895);  // bytes taken whole
    EXPECT_EQ(LiveValueOfReply(B({0xA5, 0x01, 0xA5, 0x01, 0xF0})), 240);
    // Decoding takes two steps: the fifth byte is the answer, and its low five bits are the ID,
    // 0x25 & 0x1F = 5.
    EXPECT_EQ(IdOfAnswer(AnswerByteOf(B({0xE0, 0, 0, 0, 0x25}))), 5);
    // The four bytes before the digits are echo and answer header. BlockOfReply has to skip them,
    // so block[57] comes from byte 61 of the reply and is 9.
    Bytes reply = B({0xA5, 0, 0xA5, 0});
    for (int i = 0; i < 58; ++i)
        reply.push_back(static_cast<std::uint8_t>(i % 16));
    const ParameterBlock block = BlockOfReply(reply);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[57], 57 % 16);
}

TEST(Frames, DescriptionsNameCommandIdAndValue)
{
    // The value and the length matter as well as the first byte: target 0 is described as a free
    // request, and 0x80 with only one byte after it is no position frame. The empty frame needs
    // its own text because it has no first byte to look at.
    const std::pair<Bytes, const char*> cases[] = {
            {PositionFrame(3, 7500), "position ID 3 -> 7500"},
            {PositionFrame(3, 0), "free request ID 3"},
            {IdReadFrame(), "ID read"},
            {IdWriteFrame(7), "ID write -> 7"},
            {BlockReadFrame(0), "block read ID 0"},
            {BlockWriteFrame(31, ParameterBlock{}), "block write ID 31"},
            {LiveReadFrame(2, kSpeedSub), "speed read ID 2"},
            {LiveWriteFrame(2, kStretchSub, 60), "stretch write ID 2 -> 60"},
            {B({0x80, 1}), "unknown command 0x80 (2 bytes)"},
            {B({}), "empty frame"},
    };
    for (const auto& [frame, text] : cases)
        EXPECT_EQ(DescribeFrame(frame), text);
}

TEST(RateTable, RatesInTheRateBoxOrderWithTheServosCodes)
{
    // The index is also the order in which the probe tries the rates. The codes do not follow it:
    // 115200 has code 10 and 1250000 has code 0.
    const std::tuple<int, std::size_t, int> rates[] = {{115200, 0, 10}, {625000, 1, 1}, {1250000, 2, 0}};
    for (auto [bitRate, index, code] : rates) {
        EXPECT_EQ(RateIndexOf(bitRate), index);
        EXPECT_EQ(RateCodeOf(bitRate), code);
        EXPECT_EQ(kRateTable[index].bitsPerSecond, bitRate);
    }
    EXPECT_FALSE(RateIndexOf(9600));
    // The argument is a bit rate. A code of 0 does exist, for 1250000, so an unknown rate has to
    // give an empty result and not a zero.
    EXPECT_FALSE(RateCodeOf(0));
}

TEST(AngleConversion, AnglesWithDecimalsGoThroughTheSliderAndWholeOnesMatchTheIntegerForm)
{
    // Slider steps of 27/80 degree: 30.5 -> 90.37 steps, 0.2 -> 0.59 of a step.
    const std::pair<double, std::int64_t> cases[] = {{30.5, 8400},
                                                     {-30.5, 6600},
                                                     {0.2, 7510},
                                                     {-0.2, 7490},
                                                     {0.1, 7500},
                                                     {135.0, 11500},
                                                     {1e300, std::int64_t{INT32_MAX} * 10},
                                                     {-1e300, std::int64_t{INT32_MIN} * 10}};
    // The angle is rounded to a whole slider step first and then multiplied by ten: 30.5 gives 90
    // steps, slider 840, target 8400. That is why 0.1, only 0.30 of a step, stays at 7500. Huge
    // angles saturate at the 32-bit slider limit, and the factor ten is applied in 64 bits.
    for (auto [angle, target] : cases)
        EXPECT_EQ(TargetOfAngle(angle), target) << angle;
    // Both overloads must agree on whole angles, including one whose target no longer fits in 32
    // bits.
    for (int angle : {-144954894, -136, -30, -1, 0, 1, 17, 30, 135, 136, 144954894})
        EXPECT_EQ(TargetOfAngle(static_cast<double>(angle)), TargetOfAngle(angle)) << angle;
}

TEST(AngleConversion, LimiterPositionsAndBack)
{
    // Exact halves at remainder 400 of 800: 8700 -> 40.5, 6300 -> -40.5.
    const std::pair<int, int> toAngle[] = {{8700, 41},   {6300, -41},  {8000, 17},   {11500, 135},
                                           {12000, 152}, {3000, -152}, {3500, -135}, {4000, -118},
                                           {7000, -17},  {7500, 0},    {7900, 14},   {7100, -14}};
    // The angle is (position - 7500) * 27 / 800, rounded to the nearest whole degree: 12000 gives
    // 151.875 and so 152.
    for (auto [position, angle] : toAngle)
        EXPECT_EQ(AngleOfPosition(position), angle) << position;
    // The way back multiplies by 800 / 27: 17 degrees is 503.7 units, hence 8004, although 8000
    // also reads as 17. Converting there and back need not return the same position. 200 degrees
    // gives 13426, so nothing is clamped to the limiter range.
    const std::pair<int, int> toPosition[] = {{17, 8004},   {20, 8093},   {135, 11500},
                                              {-100, 4537}, {200, 13426}, {0, 7500}};
    for (auto [angle, position] : toPosition)
        EXPECT_EQ(PositionOfAngle(angle), position) << angle;
}

TEST(AngleConversion, EveryHalfOfTheWholeRangeRoundsAway)
{
    // A floating-point product drifts below some of these halves.
    for (int position = -20000; position <= 40000; ++position) {
        const int offset = position - 7500;
        // 27 and 800 share no factor, so a half occurs exactly where the offset leaves remainder
        // 400. Adding 800 and reducing again makes the remainder of a negative offset positive:
        // -1200 gives -400, then 400.
        if (((offset % 800) + 800) % 800 != 400)
            continue;
        // Integer division drops the half towards zero, so the rounded result is one further out:
        // offset 400 gives 13 and then 14, offset -400 gives -13 and then -14.
        const int truncated = offset * 27 / 800;
        EXPECT_EQ(AngleOfPosition(position), offset > 0 ? truncated + 1 : truncated - 1) << position;
    }
}

TEST(AngleConversion, SliderPositionsAndBackAndHugeAnglesSaturate)
{
    // One slider step is ten position units, with the centre at 750: 790 is 40 * 27 / 80 = 13.5
    // degrees and rounds to 14, while 751 is only 0.34.
    const std::pair<int, int> toAngle[] = {{350, -135}, {750, 0},  {1150, 135}, {790, 14},
                                           {710, -14},  {800, 17}, {751, 0}};
    for (auto [slider, angle] : toAngle)
        EXPECT_EQ(AngleOfSliderPosition(slider), angle) << slider;
    const std::pair<int, int> toSlider[] = {{30, 839}, {1, 753}, {-30, 661}, {135, 1150}, {136, 1153}};
    for (auto [angle, slider] : toSlider)
        EXPECT_EQ(SliderPositionOfAngle(angle), slider) << angle;
    // A degree is about 29.6 position units, so these results lie far outside 32 bits and must
    // stop at the limit instead of wrapping.
    EXPECT_EQ(PositionOfAngle(INT32_MAX), INT32_MAX);
    EXPECT_EQ(PositionOfAngle(INT32_MIN), INT32_MIN);
    EXPECT_EQ(SliderPositionOfAngle(INT32_MIN), INT32_MIN);
}

TEST(AngleConversion, TargetsOfAnglesGoThroughTheSliderAndNeverWrapRound)
{
    EXPECT_EQ(TargetOfAngle(0), 7500);
    // Converted directly, -30 degrees would be position 6611; rounding to a slider step first
    // makes it 6610.
    EXPECT_EQ(TargetOfAngle(-30), 6610);  // slider 661
    EXPECT_EQ(TargetOfAngle(135), 11500);
    // Ten times its slider position would wrap round to 24 in 32 bits.
    EXPECT_EQ(TargetOfAngle(144954894), std::int64_t{429496732} * 10);
    // Even the extreme angles give targets beyond the ends of 1..16383, so a range check can still
    // recognise them. A wrapped value could land inside it.
    EXPECT_GT(TargetOfAngle(INT32_MAX), 16383);
    EXPECT_LT(TargetOfAngle(INT32_MIN), 1);
}

}  // namespace
}  // namespace torvane::servo
