// Pure units of the window: angle rounding and the message box tables.
#include <gtest/gtest.h>

#include "ui/Angles.h"
#include "ui/MessageDialog_u.h"
#include "WindowTestSupport.h"

namespace torvane::ui {
namespace {

TEST(RoundHalfAway, RoundsHalvesAwayFromZero)
{
    // The negative cases matter most: adding 0.5 and rounding down would be right for 2.5 but
    // would turn -2.5 into -2.
    const std::pair<long double, int> cases[] = {
        {2.5L, 3}, {-2.5L, -3}, {0.49L, 0}, {-0.5L, -1}, {0.0L, 0}, {-0.49L, 0}, {134.99L, 135}};
    for (auto [x, expected] : cases)
        EXPECT_EQ(RoundHalfAway(x), expected) << static_cast<double>(x);
}

TEST(Angles, LimiterPositionsAndBack)
{
    // Exact halves at remainder 400 of 800: 8700 -> 40.5, 6300 -> -40.5.
    const std::pair<int, int> toAngle[] = {{8700, 41}, {6300, -41}, {8000, 17},   {11500, 135}, {12000, 152},
                                           {3000, -152}, {3500, -135}, {4000, -118}, {7000, -17},  {7500, 0},
                                           {7900, 14},  {7100, -14}};
    for (auto [position, angle] : toAngle)
        EXPECT_EQ(AngleOfPosition(position), angle) << position;
    // The way back is 7500 + angle * 800 / 27, rounded. For 17 the offset is 503.7, which gives
    // 8004, so position 8000 does not survive a trip through its angle of 17. An angle of 200
    // gives 13426: nothing is clamped to the 135 degree positions.
    const std::pair<int, int> toPosition[] = {{17, 8004}, {20, 8093}, {135, 11500}, {-100, 4537}, {200, 13426}, {0, 7500}};
    for (auto [angle, position] : toPosition)
        EXPECT_EQ(PositionOfAngle(angle), position) << angle;
}

TEST(Angles, EveryHalfOfTheWholeRangeRoundsAway)
{
    // A floating-point product drifts below some of these halves.
    for (int position = -20000; position <= 40000; ++position) {
        const int offset = position - 7500;
        // C++ keeps the sign of the left operand in %, so -400 % 800 is -400. Adding 800 and
        // reducing again brings it to 400; without that, the halves below 7500 would be skipped.
        // Since 27 and 800 share no factor, remainder 400 is the only one that gives an exact
        // half.
        if (((offset % 800) + 800) % 800 != 400)
            continue;
        // For offset 1200 the exact angle is 40.5: the division gives 40 and the expected angle is
        // 41. For -1200 it gives -40, and the expected angle is -41.
        const int truncated = offset * 27 / 800;  // toward zero, below the half
        EXPECT_EQ(AngleOfPosition(position), offset > 0 ? truncated + 1 : truncated - 1) << position;
    }
}

TEST(Angles, SliderPositionsAndBack)
{
    // The slider runs at a tenth of the position scale, with its centre at 750. Slider 790 is 40 *
    // 27 / 80 = 13.5 degrees, which rounds to 14.
    const std::pair<int, int> toAngle[] = {{350, -135}, {750, 0}, {1150, 135}, {790, 14}, {710, -14}, {800, 17}, {751, 0}};
    for (auto [slider, angle] : toAngle)
        EXPECT_EQ(AngleOfSliderPosition(slider), angle) << slider;
    // Angle 136 gives 1153, past the 1150 of 135 degrees: the conversion leaves limiting to its
    // caller.
    const std::pair<int, int> toSlider[] = {{30, 839}, {1, 753}, {-30, 661}, {135, 1150}, {136, 1153}};
    for (auto [angle, slider] : toSlider)
        EXPECT_EQ(SliderPositionOfAngle(angle), slider) << angle;
}

TEST(Angles, HugeTypedAnglesSaturateInsteadOfWrapping)
{
    // Multiplying by 800 / 27 leaves the 32-bit range, so the result has to stop at the limit on
    // the same side.
    EXPECT_EQ(PositionOfAngle(INT32_MAX), INT32_MAX);
    EXPECT_EQ(PositionOfAngle(INT32_MIN), INT32_MIN);
    EXPECT_EQ(SliderPositionOfAngle(INT32_MIN), INT32_MIN);
}

TEST(ShowMessageKind, PicksIconButtonsCaptionAndText)
{
    struct Case {
        std::uint8_t kind, buttons;
        int messageIndex, language;
        unsigned flags;
        const char* caption;
        const char* text;
    };
    // The flags are the icon plus the button set, as in 0x20 + 4 for a question with Yes and No.
    // Message index 0 keeps the caller's text, while index 1 replaces it.
    const Case cases[] = {
        {3, 2, 0, 0, 0x10, "エラー", "own text"},
        {0, 0, 0, 1, 0x30 + 2, "Warning", "own text"},
        {1, 1, 0, 0, 0x40 + 0x4000, "情報", "own text"},
        {2, 5, 1, 1, 0x20 + 4, "Question", "DATA NAMEの変更ができます"},
        {3, 6, 0, 1, 0x10 + 3, "Error", "own text"},
        {2, 3, 0, 0, 0x20 + 1, "確認", "own text"},
        {0, 4, 0, 0, 0x30 + 5, "警告", "own text"},
        {9, 9, 0, 0, 0, "", "own text"},
        // Outside the tables: the caller's text, no caption, never a stray read.
        {3, 2, 7, 5, 0x10, "", "own text"},
    };
    for (const auto& c : cases) {
        test::AnsweringDialogs dialogs;
        dialogs.answer = IDOK;
        EXPECT_EQ(ShowMessageKind(dialogs, nullptr, c.kind, c.buttons, c.messageIndex, c.language,
                                  QStringLiteral("own text")),
                  IDOK);
        // ASSERT ends the test here if no box was shown, since the lines below read the first one.
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].flags, c.flags) << int(c.kind) << "/" << int(c.buttons);
        EXPECT_EQ(dialogs.boxes[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.text));
    }
}

TEST(ShowMessageKind, ReturnsTheClosingButton)
{
    test::AnsweringDialogs dialogs;
    // A different answer from the table test above, so a fixed return value could not pass both.
    dialogs.answer = IDNO;
    EXPECT_EQ(ShowMessageKind(dialogs, nullptr, 2, 5, 0, 0, QStringLiteral("?")), IDNO);
}

}  // namespace
}  // namespace torvane::ui
