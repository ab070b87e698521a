/*
 * Pins down which texts count as a 32-bit integer and what happens to the others. ParseIntegerText
 * gives the value or nothing, and with a second argument gives that fallback instead of nothing.
 * IsIntegerBeyondRange splits the refused texts further: well-formed numbers that do not fit, and
 * texts that are no number at all.
 */
#include "files/IntegerText.h"

#include <gtest/gtest.h>

#include <climits>

namespace torvane::files {
namespace {

struct Accepted {
    const char* text;
    int32_t value;
};

TEST(IntegerText, AcceptsDecimalAndHexForms)
{
    // Hex is taken as a 32-bit pattern, so $FFFFFFFF is -1, while the decimal 2147483648 is
    // refused. The size of a hex number goes by its value, not its digit count: $000000001 has
    // nine digits and is 1.
    const Accepted cases[] = {
            {"0", 0},
            {"123", 123},
            {"+5", 5},
            {"-5", -5},
            {"-0", 0},
            {"007", 7},
            {"   42", 42},
            {"2147483647", INT32_MAX},
            {"-2147483648", INT32_MIN},
            {"$FF", 255},
            {"$ff", 255},
            {"x10", 16},
            {"X10", 16},
            {"0x40", 64},
            {"0X7fffffff", INT32_MAX},
            {"  $1A", 26},
            {"$000000001", 1},
            {"$FFFFFFFF", -1},
            {"0x80000000", INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIntegerText(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(IntegerText, RejectsEverythingElse)
{
    // Spaces may lead but not trail, a tab may not lead, and a sign goes with decimal only.
    const char* cases[] = {
            "",           " ",
            "+",          "-",
            "12 ",        "12\xC2\xB0" /* 12° */,
            "1.5",        "1,5",
            "-$1",        "+0x1",
            "2147483648", "-2147483649",
            "$100000000", "$",
            "0x",         "x",
            "0xG",        "12a",
            "abc",        "\t12",
            "1 2",        "$ 1",
            "0x-1",       "99999999999999999999999",
            "--1",        "\xEF\xBC\x91" /* full-width 1 */,
    };
    for (const char* text : cases) {
        EXPECT_EQ(ParseIntegerText(text), std::nullopt) << '"' << text << '"';
    }
}

TEST(IntegerText, FallbackOnlyForNonIntegers)
{
    EXPECT_EQ(ParseIntegerText("-17", 99), -17);
    EXPECT_EQ(ParseIntegerText("17\xC2\xB0", 99), 99);
}

TEST(IntegerText, TooLargeIsToldFromNotANumber)
{
    for (const char* text :
         {"2147483648", "-2147483649", " +999999999999", "$100000000", "0x1FFFFFFFF", "99999999999999999999999"}) {
        EXPECT_TRUE(IsIntegerBeyondRange(text)) << '"' << text << '"';
    }
    // The last text outgrows the range well before its final letter, so overflow alone must not
    // decide: the rest still has to be digits.
    for (const char* text : {"12", "-2147483648", "$FFFFFFFF", "", "+", "$", "1.5", "12 ", "-$1", "99999999999a"}) {
        EXPECT_FALSE(IsIntegerBeyondRange(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace torvane::files
