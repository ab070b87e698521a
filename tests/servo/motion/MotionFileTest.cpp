/*
 * Checks motions by servo IDs as text and as files: good text reads into the expected fields and
 * writes back stably, bad text is refused with a MotionError that names the place, and a bad
 * motion is not saved. The small refusals are a table of BadFile cases, each made into a whole
 * file and parsed. Huge values have a test of their own, which builds them as it runs and also
 * limits the length of the message. The save test relies on the same rules: what the parser
 * refuses in a duration, the save refuses too.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "BadMotionFiles.h"
#include "SimLine.h"
#include "servo/motion/MotionFile.h"

namespace torvane::motion {
namespace {

// Servo 4 has no position in the second frame but has a stretch there, which is allowed because
// the first frame lists it. The first frame gives no ease, so the default can be checked.
const char* const kKneel = R"({
  "torvane_motion": 1,
  "rate": 1250000,
  "servos": {"3": "left knee", "4": "right knee"},
  "frames": [
    {"name": "stand", "duration_ms": 800, "positions": {"3": 7500, "4": 7500}},
    {"name": "kneel", "duration_ms": 500, "positions": {"3": 9000},
     "speed": {"3": 60}, "stretch": {"4": 40}, "ease": "smooth"}
  ]
})";

TEST(MotionFile, ReadsEveryFieldAndWritesWhatItReads)
{
    const Motion motion = ParseMotion(kKneel);
    EXPECT_EQ(motion.rate, 1250000);
    EXPECT_EQ(motion.labels.at(3), "left knee");
    ASSERT_EQ(motion.frames.size(), 2u);
    EXPECT_EQ(motion.ServoIds(), (std::vector<int>{3, 4}));
    const MotionFrame& kneel = motion.frames[1];
    EXPECT_EQ(kneel.name, "kneel");
    EXPECT_EQ(kneel.durationMs, 500);
    // A servo left out of a frame stays out of the map; the parser does not fill in its 7500 from
    // the frame before.
    EXPECT_EQ(kneel.positions, (ServoValues{{3, 9000}}));
    EXPECT_EQ(kneel.speed, (ServoValues{{3, 60}}));
    EXPECT_EQ(kneel.stretch, (ServoValues{{4, 40}}));
    EXPECT_EQ(kneel.ease, Ease::Smooth);
    // The file gives this frame no ease, so Linear is the default.
    EXPECT_EQ(motion.frames[0].ease, Ease::Linear);

    const std::string written = MotionText(motion);
    EXPECT_EQ(MotionText(ParseMotion(written)), written);
    // Equal texts alone would not show a field the writer drops, since it would be missing from
    // both. Comparing a value read back from the written text does show it.
    EXPECT_EQ(ParseMotion(written).frames[1].stretch, kneel.stretch);
}

using test::BadFile;

// The same as the table's cases need: a head with a valid rate and no robot, left open after
// "frames": for the case's text, and closed by test::FileWith.
std::string FileWith(const BadFile& bad)
{
    return test::FileWith(bad, R"({"torvane_motion": 1, "rate": 115200, "frames": )");
}

class BadMotionFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadMotionFile, IsRefusedNamingFrameAndField)
{
    try {
        ParseMotion(FileWith(GetParam()));
        FAIL() << "accepted";
    } catch (const MotionError& error) {
        // The case's text may stand anywhere in the message, since some cases check just the part
        // that tells the fault, such as "unknown version 2".
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// A good first frame with servos 3 and 4, for cases whose fault is in a later frame or depends on
// which servos the first one lists.
const std::string kStand = R"({"name": "stand", "duration_ms": 100, "positions": {"3": 7500, "4": 7500}})";

// An ID is judged by its text, not its number: "05", "+3" and "-0" would convert to 5, 3 and 0,
// and "05" beside "5" would then be two entries for one servo. A position is 1..16383, so 16384 is
// just outside, and 0 has a refusal of its own as the free request. A field given twice must be
// refused too, where a plain map would quietly keep one of the values. 1e400 is beyond what a
// double holds, so the JSON library's own error must arrive as a MotionError.
INSTANTIATE_TEST_SUITE_P(
        Refusals, BadMotionFile,
        ::testing::Values(
                BadFile{"not json", "{", "not JSON", true}, BadFile{"not an object", "[1]", "one JSON object", true},
                BadFile{"number beyond a double", R"({"torvane_motion": 1, "rate": 1e400, "frames": []})",
                        "not JSON: [json.exception.out_of_range.406] number overflow parsing '1e400'", true},
                BadFile{"version", R"({"torvane_motion": 2, "rate": 115200, "frames": []})", "unknown version 2", true},
                BadFile{"no version", R"({"rate": 115200, "frames": []})", "\"torvane_motion\" is missing", true},
                BadFile{"rate", R"({"torvane_motion": 1, "rate": 9600, "frames": []})", "rate: 9600 bit/s", true},
                BadFile{"rate type", R"({"torvane_motion": 1, "rate": "fast", "frames": []})", "rate: must be a whole",
                        true},
                BadFile{"frames type", "{}", "frames: must be a list"},
                BadFile{"unknown field", R"([{"duration_ms": 100, "positions": {"3": 1}, "sped": {}}])",
                        "frame 1: sped: unknown field"},
                BadFile{"no duration", R"([{"name": "a", "positions": {"3": 7500}}])",
                        "frame 1 (\"a\"): \"duration_ms\" is missing"},
                BadFile{"zero duration", "[" + kStand + R"(, {"name": "b", "duration_ms": 0, "positions": {}}])",
                        "frame 2 (\"b\"): duration_ms: 0 must be above 0"},
                BadFile{"fractional duration", R"([{"duration_ms": 1.5, "positions": {"3": 7500}}])",
                        "frame 1: duration_ms: must be a whole number"},
                BadFile{"id", R"([{"duration_ms": 100, "positions": {"32": 7500}}])",
                        "frame 1: positions.32: a servo ID is 0..31"},
                BadFile{"id text", R"([{"duration_ms": 100, "positions": {"+3": 7500}}])",
                        "frame 1: positions.+3: a servo ID"},
                BadFile{"free request", "[" + kStand + R"(, {"duration_ms": 100, "positions": {"4": 0}}])",
                        "frame 2: positions.4: 0 is the free request"},
                BadFile{"position", R"([{"duration_ms": 100, "positions": {"3": 16384}}])",
                        "frame 1: positions.3: 16384 is outside 1..16383"},
                BadFile{"position type", R"([{"duration_ms": 100, "positions": {"3": "7500"}}])",
                        "frame 1: positions.3: must be a whole number"},
                BadFile{"new servo later", "[" + kStand + R"(, {"duration_ms": 100, "positions": {"5": 7500}}])",
                        "frame 2: positions.5: servo 5 is not in the first frame"},
                BadFile{"first frame empty", R"([{"duration_ms": 100, "positions": {}}])",
                        "frame 1: positions: the first frame lists every servo"},
                BadFile{"speed", "[" + kStand + R"(, {"duration_ms": 100, "positions": {}, "speed": {"3": 128}}])",
                        "frame 2: speed.3: 128 is outside 0..127"},
                BadFile{"stretch of another servo",
                        "[" + kStand.substr(0, kStand.size() - 1) + R"(, "stretch": {"9": 10}}])",
                        "frame 1 (\"stand\"): stretch.9: servo 9 is not in the first frame"},
                BadFile{"ease", R"([{"duration_ms": 100, "positions": {"3": 1}, "ease": "bouncy"}])",
                        "frame 1: ease: \"bouncy\" is no ease"},
                BadFile{"label", R"({"torvane_motion": 1, "rate": 115200, "servos": {"3": 7}, "frames": []})",
                        "servos.3: a label must be a string", true},
                BadFile{"id with a leading zero", R"([{"duration_ms": 100, "positions": {"05": 7500}}])",
                        "frame 1: positions.05: a servo ID is 0..31, written without sign or leading zero"},
                BadFile{"id minus zero",
                        "[" + kStand + R"(, {"duration_ms": 100, "positions": {}, "speed": {"-0": 7}}])",
                        "frame 2: speed.-0: a servo ID is 0..31, written"},
                BadFile{"label id with a leading zero",
                        R"({"torvane_motion": 1, "rate": 115200, "servos": {"03": "knee"}, "frames": []})",
                        "servos.03: a servo ID is 0..31, written", true},
                BadFile{"servo given twice", R"([{"duration_ms": 100, "positions": {"5": 7500, "5": 9000}}])",
                        "frame 1: positions.5: given twice"},
                BadFile{"field given twice", "[" + kStand + R"(, {"duration_ms": 100, "duration_ms": 200}])",
                        "frame 2: duration_ms: given twice"},
                BadFile{"rate given twice", R"({"torvane_motion": 1, "rate": 115200, "rate": 625000, "frames": []})",
                        "rate: given twice", true},
                BadFile{"nested too deep", R"([{"duration_ms": )" + std::string(20, '[') + std::string(20, ']') + "}]",
                        "frame 1: duration_ms: nested deeper than 16 levels"}),
        test::CaseName);

// Joins copies of a text of more than one character, such as "1,", which std::string's fill
// constructor cannot do; zero times gives an empty string.
std::string Repeated(const std::string& text, std::size_t times)
{
    std::string repeated;
    for (std::size_t i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// Each is refused with a message a line long, the value cut and its place named.
TEST(MotionFile, AHugeValueIsRefusedWithoutExhaustingTheStackOrQuotingItWhole)
{
    // The brackets balance, so this is good JSON and its depth is the one thing to refuse. Code
    // that calls itself once per level, to parse or to destroy the value, could run out of stack
    // here.
    const std::string deep = Repeated("[", 200000) + Repeated("]", 200000);
    const struct {
        const char* what;
        std::string frames;
        const char* message;
    } cases[] = {
            {"nested 200,000 deep", R"([{"duration_ms": )" + deep + R"(, "positions": {"3": 7500}}])",
             "frame 1: duration_ms: nested deeper than 16 levels"},
            {"a list of 20,000", R"([{"duration_ms": [)" + Repeated("1,", 19999) + "1]}]",
             "frame 1: duration_ms: must be a whole number, not [1,1,"},
            {"a name of 100 KB", R"([{"name": ")" + std::string(100000, 'x') + R"(", "duration_ms": 0}])",
             "frame 1 (\"xxxxxxxx"},
            {"a key of 100 KB", R"([{"duration_ms": 100, "positions": {")" + std::string(100000, '7') + R"(": 1}}])",
             "frame 1: positions.7777"},
    };
    // ADD_FAILURE notes the failure and goes on, where FAIL would leave the test, so one accepted
    // case does not hide the others. The list case has 19,999 times "1," and a last 1, which makes
    // 20,000 entries.
    for (const auto& c : cases) {
        try {
            ParseMotion(R"({"torvane_motion": 1, "rate": 115200, "frames": )" + c.frames + "}");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const MotionError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
            EXPECT_LT(message.size(), 200u) << c.what << ": " << message;
        }
    }
}

TEST(MotionFile, LoadNamesThePathAndSaveRefusesAnInvalidMotion)
{
    const servo::testing::TempFolder directory;
    const auto path = directory.Path() / "walk.json";
    // This comes before the save below, which creates the file at the same path.
    try {
        LoadMotion(path);
        FAIL() << "a missing file was loaded";
    } catch (const MotionError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }

    Motion motion = ParseMotion(kKneel);
    SaveMotion(path, motion);
    EXPECT_EQ(MotionText(LoadMotion(path)), MotionText(motion));

    // A duration must be above 0, so the save has to throw. It must do so before it opens the file
    // for writing, or the good motion saved above would be lost; the 500 read back shows it is
    // still there.
    motion.frames[1].durationMs = -5;
    EXPECT_THROW(SaveMotion(path, motion), MotionError);
    EXPECT_EQ(LoadMotion(path).frames[1].durationMs, 500) << "the refused save changed the file";
}

}  // namespace
}  // namespace torvane::motion
