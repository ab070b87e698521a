// What the public headers tell without a line: the version, the parameter
// table and the checks a program makes before it opens one, the words of the
// enums, and how each hint ends what() for a C++ program.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ApiFixture.h"

namespace torvane::test {
namespace {

// Puts the version together from its three numeric macros and holds it against the string macro,
// so that raising one without the other fails. Version() has to give the same text, so a program
// may use the call or the macro.
TEST(Values, TheVersionIsOneAtCompileAndRunTime)
{
    const std::string made = std::to_string(TORVANE_VERSION_MAJOR) + "." + std::to_string(TORVANE_VERSION_MINOR) + "." +
                             std::to_string(TORVANE_VERSION_PATCH);
    EXPECT_EQ(made, TORVANE_VERSION_STRING);
    EXPECT_STREQ(torvane::Version(), TORVANE_VERSION_STRING);
}

TEST(Values, TheParameterTableListsEachParameterWithItsRangeUnitAndWhetherItCanBeWritten)
{
    std::vector<std::string> names;
    for (const torvane::ParameterInfo& parameter : torvane::Parameters())
        names.push_back(parameter.name);
    // The order counts as well as the names: the list is compared again with parameterNames() and
    // stands in the same order in the message below.
    EXPECT_EQ(names, (std::vector<std::string>{"stretch", "speed", "temperature", "current", "punch", "deadband",
                                               "damping", "protection", "reverse", "rotation", "slave", "limit-high",
                                               "limit-low", "offset", "version"}));
    const torvane::ParameterInfo& high = torvane::ParameterNamed("limit_high");
    // Compares addresses, not contents: both spellings, with underscore and with hyphen, must lead
    // to the one entry of the table and not to a copy.
    EXPECT_EQ(&high, &torvane::ParameterNamed("limit-high"));
    EXPECT_EQ(high.label, "Forward limiter");
    EXPECT_EQ(std::pair(high.min, high.max), std::pair(8000, 12000));
    EXPECT_EQ(high.unit, "servo units");
    EXPECT_TRUE(high.writable);
    // A parameter without a unit has an empty string here, so a caller can print the field without
    // a special case.
    EXPECT_EQ(torvane::ParameterNamed("stretch").unit, "");
    EXPECT_FALSE(torvane::ParameterNamed("version").writable);

    const auto unknown = Failure([] { torvane::ParameterNamed("strech"); });
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind(), torvane::ErrorKind::UnknownParameter);
    EXPECT_EQ(unknown->hint(), torvane::Hint::NameParameter);
    EXPECT_EQ(unknown->parameterNames(), names);
    // One letter is missing from "strech", near enough to stretch for a suggestion and to no other
    // name.
    EXPECT_EQ(unknown->suggestions(), std::vector<std::string>{"stretch"});
    EXPECT_EQ(std::string(unknown->what()), "unknown parameter \"strech\": did you mean stretch? (the parameters are "
                                            "stretch, speed, temperature, current, punch, deadband, damping, "
                                            "protection, reverse, rotation, slave, limit-high, limit-low, offset, "
                                            "version); nothing was sent");
    // A name near none gets the list alone; one as long as a file is quoted cut to a line.
    const auto far = Failure([] { torvane::ParameterNamed("temp"); });
    ASSERT_TRUE(far);
    // "temp" begins temperature but lacks seven letters of it, so a shared beginning is not enough
    // for a suggestion.
    EXPECT_TRUE(far->suggestions().empty());
    EXPECT_EQ(std::string(far->what()).rfind("unknown parameter \"temp\" (the parameters are stretch, ", 0), 0u)
            << far->what();
    const auto huge = Failure([] { torvane::ParameterNamed(std::string(100000, 'x')); });
    ASSERT_TRUE(huge);
    // The name alone has 100000 characters, so the message can stay below 200 only by cutting it.
    EXPECT_LT(huge->problem().size(), 200u) << huge->problem();
}

TEST(Values, TheChecksBeforeALineRefuseWhatNoServoTakes)
{
    struct Case {
        const char* name;
        // Kept as a function, so that the check runs inside Failure(), where its error is caught,
        // and not while the table is built.
        std::function<void()> check;
        torvane::ErrorKind kind;
        torvane::Hint hint;
        // Only the beginning of what(), because some messages go on, such as the one for an
        // unknown parameter with its list of names.
        std::string what;
    };
    using torvane::ErrorKind;
    using torvane::Hint;
    // Several rows sit just past a bound: punch 11 is one above 1..10, and 16384 one above the
    // largest target, 16383. Position 0 has a hint of its own because it means something else to a
    // servo, so the caller is sent to Free(). punch 11 comes with a valid stretch 60, which shows
    // that one bad value refuses the whole set.
    const Case cases[] = {
            {"no values", [] { torvane::CheckWritable({}); }, ErrorKind::InvalidValue, Hint::None,
             "name the parameters to set, e.g. {{\"stretch\", 60}}"},
            {"out of range",
             [] {
                 torvane::CheckWritable({{"stretch", 60}, {"punch", 11}});
             },
             ErrorKind::InvalidValue, Hint::None, "punch 11 is out of range 1..10; nothing was sent"},
            {"read only",
             [] {
                 torvane::CheckWritable({{"version", 3}});
             },
             ErrorKind::InvalidValue, Hint::None, "version cannot be written; nothing was sent"},
            {"unknown",
             [] {
                 torvane::CheckWritable({{"strech", 3}});
             },
             ErrorKind::UnknownParameter, Hint::NameParameter,
             "unknown parameter \"strech\": did you mean stretch? (the parameters are "},
            {"the free request", [] { torvane::CheckTarget(0); }, ErrorKind::InvalidValue, Hint::UseFree,
             "position 0 is the free request: use Free()"},
            {"beyond a command", [] { torvane::CheckTarget(16384); }, ErrorKind::InvalidValue, Hint::None,
             "position 16384 is outside 1..16383, what a position command carries"},
            {"an angle beyond a command", [] { torvane::TargetOfAngle(300); }, ErrorKind::InvalidValue, Hint::None,
             "angle 300° (position 16390) is outside 1..16383"},
            {"no angle", [] { torvane::TargetOfAngle(std::nan("")); }, ErrorKind::InvalidValue, Hint::None,
             "angle nan° is no number of degrees"},
    };
    for (const Case& c : cases) {
        const auto refused = Failure(c.check);
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->kind(), c.kind) << c.name;
        EXPECT_EQ(refused->hint(), c.hint) << c.name;
        EXPECT_EQ(std::string(refused->what()).rfind(c.what, 0), 0u) << c.name << ": " << refused->what();
    }
    // The other side of the refusals: 11000 lies within limit-high's 8000..12000, and 16383 below
    // is the last target still taken.
    EXPECT_NO_THROW(torvane::CheckWritable({{"limit-high", 11000}, {"offset", 190}}));
    EXPECT_NO_THROW(torvane::CheckTarget(16383));
    // 7500 is the middle, at 0 degrees, and 11500 is 4000 units above it, at 135 degrees.
    EXPECT_EQ(torvane::TargetOfAngle(0.0), 7500);
    EXPECT_EQ(torvane::AngleOfPosition(torvane::TargetOfAngle(30.0)), 30);
    EXPECT_EQ(torvane::AngleOfPosition(11500), 135);
}

// Scripts match these words, so a changed one breaks them even though the C++ code still compiles.
// The functions return C strings, hence EXPECT_STREQ: EXPECT_EQ would compare the pointers.
TEST(Values, EnumsHaveTheWordsScriptsSee)
{
    EXPECT_STREQ(torvane::PortKindName(torvane::PortKind::UsbAdapter), "usb");
    EXPECT_STREQ(torvane::PortKindName(torvane::PortKind::PseudoTerminal), "pty");
    EXPECT_STREQ(torvane::PortKindName(torvane::PortKind::Uart), "uart");
    EXPECT_STREQ(torvane::PortKindName(torvane::PortKind::Other), "other");
    EXPECT_STREQ(torvane::PortAccessName(torvane::PortAccess::Usable), "usable");
    EXPECT_STREQ(torvane::PortAccessName(torvane::PortAccess::NotPermitted), "not-permitted");
    EXPECT_STREQ(torvane::PortAccessName(torvane::PortAccess::Busy), "busy");
    EXPECT_STREQ(torvane::PortAccessName(torvane::PortAccess::Missing), "missing");
    EXPECT_STREQ(torvane::PortAccessName(torvane::PortAccess::NotSerial), "not-serial");
    EXPECT_STREQ(torvane::VerdictName(torvane::Verdict::Warning), "warning");
    EXPECT_STREQ(torvane::EaseName(torvane::Ease::Smooth), "smooth");
}

// The same fields make each front end's message; what() is the C++ one.
TEST(Values, EachHintEndsTheMessageAsItsHeaderShows)
{
    using torvane::Hint;
    torvane::PortInfo busy{.name = "COM1", .access = torvane::PortAccess::Busy};
    // Leaves access at its default, which counts as a port to offer: ChoosePort takes COM42 as its
    // example although the busy COM1 stands before it.
    torvane::PortInfo free{.name = "COM42"};
    // Fields a row leaves out keep their defaults, so the row shows what its hint adds to the bare
    // problem "p" and remedy "r". With COM1 alone, which is busy, there is no port to offer and
    // the message stops at "name one". Two suggestions are joined by "or". FixArgument is the one
    // hint here that goes in front of the problem, as in ".hz = 0: p".
    const struct {
        // C++20 wants designators in the order the members are declared, so a field added to a row
        // has to go in its proper place.
        torvane::ErrorFields fields;
        // The complete message: it is compared as a whole, so a stray space or a doubled ending
        // fails too.
        std::string what;
    } cases[] = {
            {{.problem = "p", .remedy = "r"}, "p — r"},
            {{.problem = "p"}, "p"},
            {{.problem = "p", .remedy = "r", .hint = Hint::ListServos}, "p — r (Line::Scan() lists the servos)"},
            {{.problem = "p", .remedy = "plug it back in", .hint = Hint::OpenAgain},
             "p — plug it back in and open the line again"},
            {{.problem = "p", .hint = Hint::ReadBack}, "p — read the servo back"},
            {{.problem = "p", .hint = Hint::ChooseServo}, "p: choose one by its ID (and rate)"},
            {{.problem = "p", .hint = Hint::ChoosePort, .ports = {busy, free}},
             "p: name one, e.g. torvane::Line(\"COM42\")"},
            {{.problem = "p", .hint = Hint::ChoosePort, .ports = {busy}}, "p: name one"},
            {{.problem = "p", .remedy = "r", .hint = Hint::NameDevice},
             "p — r, or name a device: torvane::Line(\"/dev/ttyUSB0\")"},
            {{.problem = "p", .hint = Hint::NameParameter, .parameterNames = {"a", "b"}},
             "p (the parameters are a, b); nothing was sent"},
            {{.problem = "p", .hint = Hint::NameParameter, .parameterNames = {"ab", "ac"}, .suggestions = {"ab", "ac"}},
             "p: did you mean ab or ac? (the parameters are ab, ac); nothing was sent"},
            {{.problem = "p", .hint = Hint::UseFree}, "p: use Free()"},
            {{.problem = "p", .hint = Hint::FixArgument, .argument = "hz", .value = "0"}, ".hz = 0: p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(torvane::Error(c.fields).what()), c.what);
}

}  // namespace

}  // namespace torvane::test
