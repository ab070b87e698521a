// A joint's geometry: angles from its zero and direction, its range, and the
// check every target gets before anything is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "robot/Joint.h"

namespace torvane::robot {
namespace {

// low and high count just when a zero is given; without one the joint is uncalibrated and its
// angles are taken from 7500.
Joint MakeJoint(bool reverse, std::optional<DegreeRange> limits = std::nullopt, std::optional<int> zero = std::nullopt,
                int low = 4800, int high = 10100)
{
    Joint joint{{"left_knee", "legs", 3, reverse, limits}, 1250000, std::nullopt};
    if (zero)
        joint.calibration = JointCalibration{*zero, low, high, "2024-05-01T10:00:00Z", {"biped", "legs", 3, 1250000}};
    return joint;
}

TEST(Joint, AnAngleComesFromTheZeroAndTheDirection)
{
    struct Case {
        bool reverse;
        std::optional<int> zero;
        int position;
        double degrees;
    };
    // One position is 0.03375 degrees: 8300 is 800 above the default zero, so 27 degrees, and 1300
    // above a zero of 7000, so 43.875. A reversed joint changes the sign.
    const Case cases[] = {
            {false, std::nullopt, 7500, 0},       {false, std::nullopt, 8300, 27}, {false, std::nullopt, 6700, -27},
            {true, std::nullopt, 8300, -27},      {false, 7000, 8300, 43.875},     {true, 7000, 8300, -43.875},
            {false, std::nullopt, 7501, 0.03375}, {true, 7000, 7000, 0},
    };
    for (const Case& c : cases) {
        const Joint joint = MakeJoint(c.reverse, std::nullopt, c.zero);
        EXPECT_DOUBLE_EQ(DegreesOf(joint, c.position), c.degrees) << c.position;
        // The way back must give the same position, so the two conversions have to use the same
        // zero, direction and scale.
        EXPECT_EQ(PositionOf(joint, c.degrees), c.position) << c.degrees;
    }
    // Checked by its sign bit, since -0.0 == 0.0 holds and the comparison above would let a -0
    // through.
    EXPECT_FALSE(std::signbit(DegreesOf(MakeJoint(true), 7500))) << "a reversed joint at its zero is at 0, not -0";
    // To the nearest position.
    EXPECT_EQ(PositionOf(MakeJoint(false), 0.0168), 7500);
    // Half a position is 0.016875 degrees, so 0.0168 still rounds to the zero and 0.0169 to the
    // next position.
    EXPECT_EQ(PositionOf(MakeJoint(false), 0.0169), 7501);
    EXPECT_EQ(PositionOf(MakeJoint(false), -0.0169), 7499);
    EXPECT_DOUBLE_EQ(RadiansOf(180), std::numbers::pi);
    EXPECT_DOUBLE_EQ(DegreesOfRadians(std::numbers::pi / 2), 90);
}

TEST(Joint, TheRangeIsCalibratedOrTheLimitersNarrowedByTheLimits)
{
    const servo::LimiterRange factory{3500, 11500};
    // With neither a calibration nor known limiters there is nothing to bound the joint, so the
    // result is empty.
    EXPECT_FALSE(RangeOf(MakeJoint(false), std::nullopt));
    // 3500 and 11500 are each 4000 positions from 7500, which is 135 degrees.
    EXPECT_EQ(RangeOf(MakeJoint(false), factory), (DegreeRange{-135, 135}));
    EXPECT_EQ(RangeOf(MakeJoint(false, DegreeRange{-90, 10}), factory), (DegreeRange{-90, 10}));
    // Calibrated: 4800..10100 about a zero of 7480 is -90.45..88.425 degrees,
    // whatever the limiters; reversed, the other way round.
    EXPECT_EQ(RangeOf(MakeJoint(false, std::nullopt, 7480), std::nullopt), (DegreeRange{-90.45, 88.425}));
    EXPECT_EQ(RangeOf(MakeJoint(true, std::nullopt, 7480), factory), (DegreeRange{-88.425, 90.45}));
    EXPECT_EQ(RangeOf(MakeJoint(false, DegreeRange{-90, 10}, 7480), std::nullopt), (DegreeRange{-90, 10}));
    // Limits beside the calibrated range: no target fits.
    const auto none = RangeOf(MakeJoint(false, DegreeRange{-90, -10}, 7480, 7480, 8000), std::nullopt);
    ASSERT_TRUE(none);
    // 7480..8000 about 7480 is 0..17.55 degrees, and the limits end at -10, so the low end comes
    // out above the high one. Callers must expect such a range.
    EXPECT_GT(none->low, none->high);
}

TEST(Joint, ATargetIsCheckedAgainstTheJointAndItsServo)
{
    // Tighter than the limiters used above, so that -90 degrees, at 4833, falls outside.
    const servo::LimiterRange narrow{5000, 10000};
    struct Case {
        Joint joint;
        double degrees;
        int position;  // 0: refused
        std::string why;
    };
    // Targets round to the nearest position: -30 degrees about 7500 is 6611.1, so 6611, and
    // reversed 8388.9, so 8389. Where several checks fail, the reason shows their order: -90.01
    // degrees is also past the limiters but names limits_deg, and 89 degrees about 7480 is 10117,
    // past the limiters' 10000 too, but names the calibrated range.
    const Case cases[] = {
            {MakeJoint(false, DegreeRange{-90, 10}), -30, 6611, ""},
            {MakeJoint(true, DegreeRange{-90, 10}), -30, 8389, ""},
            {MakeJoint(false, DegreeRange{-90, 10}, 7000), 10, 7296, ""},
            {MakeJoint(false, DegreeRange{-90, 10}), 10.5, 0,
             "left_knee to 10.5 degrees: outside its limits_deg -90..10 degrees"},
            {MakeJoint(false, DegreeRange{-90, 10}), -90.01, 0, "outside its limits_deg"},
            {MakeJoint(false, std::nullopt, 7480), 89, 0,
             "left_knee to 89 degrees: position 10117 is outside its calibrated range 4800..10100"},
            {MakeJoint(false), -90, 0,
             "left_knee to -90 degrees: position 4833 is outside this servo's limiter range 5000..10000"},
            {MakeJoint(true), -90, 0, "position 10167 is outside this servo's limiter range"},
            {MakeJoint(false), std::numeric_limits<double>::quiet_NaN(), 0, "left_knee: nan is no angle in degrees"},
            {MakeJoint(false), std::numeric_limits<double>::infinity(), 0, "is no angle in degrees"},
    };
    for (const Case& c : cases) {
        const TargetCheck check = CheckTarget(c.joint, c.degrees, narrow);
        if (c.why.empty()) {
            // The message is evaluated just when the check fails, so an empty refusal is not
            // dereferenced.
            EXPECT_FALSE(check.refusal) << *check.refusal;
            EXPECT_EQ(check.position, c.position) << c.degrees;
        } else {
            ASSERT_TRUE(check.refusal) << c.why;
            // A part of the text is enough, so some cases give the whole sentence and others a
            // piece of it.
            EXPECT_NE(check.refusal->find(c.why), std::string::npos) << *check.refusal;
        }
    }
}

}  // namespace
}  // namespace torvane::robot
