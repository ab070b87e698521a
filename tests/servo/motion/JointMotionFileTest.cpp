/*
 * Checks motions by joint names as text and as files: good text reads into the expected fields and
 * writes back stably, bad text is refused with a MotionError, and a bad motion is not saved. One
 * good motion, kKneel, feeds the reading, the telling of the two kinds, and the save and load. The
 * refusals are a table of BadFile cases; each is made into a whole file, parsed, and matched
 * against the start of its message. An exception of another type would pass the catch and fail the
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BadMotionFiles.h"
#include "SimLine.h"
#include "servo/motion/JointMotionFile.h"

namespace torvane::motion {
namespace {

const char* const kKneel = R"({
  "torvane_motion": 1,
  "robot": "biped",
  "frames": [
    {"name": "stand", "duration_ms": 800, "positions_deg": {"left_knee": 0, "right_knee": 0.03375}},
    {"name": "kneel", "duration_ms": 500, "positions_deg": {"left_knee": -30},
     "speed": {"left_knee": 60}, "stretch": {"right_knee": 40}, "ease": "smooth"}
  ]
})";

TEST(JointMotionFile, ReadsEveryFieldAndWritesWhatItReads)
{
    const JointMotion motion = ParseJointMotion(kKneel);
    EXPECT_EQ(motion.robot, "biped");
    EXPECT_EQ(motion.Joints(), (std::vector<std::string>{"left_knee", "right_knee"}));
    ASSERT_EQ(motion.frames.size(), 2u);
    const JointFrame& kneel = motion.frames[1];
    EXPECT_EQ(kneel.name, "kneel");
    EXPECT_EQ(kneel.durationMs, 500);
    EXPECT_EQ(kneel.positionsDeg, (JointAngles{{"left_knee", -30.0}}));
    EXPECT_EQ(kneel.speed, (JointValues{{"left_knee", 60}}));
    EXPECT_EQ(kneel.stretch, (JointValues{{"right_knee", 40}}));
    EXPECT_EQ(kneel.ease, Ease::Smooth);

    // The text is compared with a second writing of itself, not with kKneel, whose layout the
    // writer need not keep. A rounded angle would pass that comparison, since it comes out the
    // same twice, hence the search for its digits.
    const std::string written = JointMotionText(motion);
    EXPECT_EQ(JointMotionText(ParseJointMotion(written)), written);
    EXPECT_NE(written.find("\"right_knee\": 0.03375"), std::string::npos) << "an angle keeps its digits: " << written;
}

TEST(JointMotionFile, EitherKindIsToldByWhetherTheFileNamesARobot)
{
    EXPECT_TRUE(std::holds_alternative<JointMotion>(ParseAnyMotion(kKneel)));
    // This text has a rate and no robot, kKneel a robot and no rate.
    const AnyMotion byId = ParseAnyMotion(
            R"({"torvane_motion": 1, "rate": 115200, "frames": [{"duration_ms": 100, "positions": {"3": 7500}}]})");
    ASSERT_TRUE(std::holds_alternative<Motion>(byId));
    EXPECT_EQ(std::get<Motion>(byId).rate, 115200);
    // A motion by IDs does not take joint names, nor a robot it would ignore.
    EXPECT_THROW(ParseMotion(kKneel), MotionError);
}

using test::BadFile;

// Puts a case's frames after a head that has the fields a motion by joint names needs, so the
// fault lies in the frames. The head stops after "frames": and test::FileWith closes the brace.
std::string FileWith(const BadFile& bad)
{
    return test::FileWith(bad, R"({"torvane_motion": 1, "robot": "biped", "frames": )");
}

class BadJointMotionFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadJointMotionFile, IsRefusedNamingFrameAndField)
{
    try {
        ParseJointMotion(FileWith(GetParam()));
        FAIL() << "accepted";
    } catch (const MotionError& error) {
        const std::string message = error.what();
        // rfind from position 0 can match just at the start, so the message must begin with the
        // case's text, frame and field first.
        EXPECT_EQ(message.rfind(GetParam().message, 0), 0u) << message;
        EXPECT_LT(message.size(), 200u) << message;
        // Where char is signed, bytes from 0x80 up are negative; c > 0 keeps them from being
        // counted as control characters.
        EXPECT_EQ(std::count_if(message.begin(), message.end(), [](char c) { return c > 0 && c < 0x20; }), 0)
                << "a control character reached the message: " << message;
    }
}

const std::string kStand = R"({"name": "stand", "duration_ms": 100, "positions_deg": {"left_knee": 0, "hip": 5}})";

INSTANTIATE_TEST_SUITE_P(
        Refusals, BadJointMotionFile,
        ::testing::Values(
                BadFile{"a rate", R"({"torvane_motion": 1, "robot": "biped", "rate": 115200, "frames": []})",
                        "rate: a motion by joint names has no rate", true},
                BadFile{"robot not text", R"({"torvane_motion": 1, "robot": 7, "frames": []})",
                        "robot: must be the robot's name, not 7", true},
                BadFile{"robot empty", R"({"torvane_motion": 1, "robot": "", "frames": []})", "robot: the name", true},
                BadFile{"version", R"({"torvane_motion": 2, "robot": "biped", "frames": []})",
                        "torvane_motion: "
                        "unknown version 2",
                        true},
                BadFile{"servo labels", R"({"torvane_motion": 1, "robot": "biped", "servos": {}, "frames": []})",
                        "servos: unknown field", true},
                BadFile{"ids", R"([{"duration_ms": 100, "positions": {"3": 7500}}])", "frame 1: positions: unknown"},
                BadFile{"joint name", R"([{"duration_ms": 100, "positions_deg": {"Left knee": 0}}])",
                        "frame 1: positions_deg.Left knee: a joint name is a-z"},
                BadFile{"joint name too long",
                        R"([{"duration_ms": 100, "positions_deg": {")" + std::string(33, 'k') + R"(": 0}}])",
                        "frame 1: positions_deg.kkkkkkkk"},
                BadFile{"control characters escaped",
                        R"([{"duration_ms": 100, "positions_deg": {"knee\u001b[2J": 0}}])",
                        "frame 1: positions_deg.knee\\x1b[2J: a joint name"},
                BadFile{"angle type", R"([{"duration_ms": 100, "positions_deg": {"hip": "30"}}])",
                        "frame 1: positions_deg.hip: must be a number of degrees, not \"30\""},
                BadFile{"new joint later", "[" + kStand + R"(, {"duration_ms": 100, "positions_deg": {"ankle": 1}}])",
                        "frame 2: positions_deg.ankle: ankle is not in the first frame"},
                BadFile{"first frame empty", R"([{"duration_ms": 100, "positions_deg": {}}])",
                        "frame 1: positions_deg: the first frame lists every joint"},
                BadFile{"speed",
                        "[" + kStand + R"(, {"duration_ms": 100, "positions_deg": {}, "speed": {"hip": 128}}])",
                        "frame 2: speed.hip: 128 is outside 0..127"},
                BadFile{"stretch of another joint",
                        "[" + kStand.substr(0, kStand.size() - 1) + R"(, "stretch": {"ankle": 10}}])",
                        "frame 1 (\"stand\"): stretch.ankle: ankle is not in the first frame"},
                BadFile{"joint given twice", R"([{"duration_ms": 100, "positions_deg": {"hip": 1, "hip": 2}}])",
                        "frame 1: positions_deg.hip: given twice"},
                BadFile{"zero duration", "[" + kStand + R"(, {"name": "b", "duration_ms": 0, "positions_deg": {}}])",
                        "frame 2 (\"b\"): duration_ms: 0 must be above 0"},
                BadFile{"nested too deep", R"([{"duration_ms": )" + std::string(20, '[') + std::string(20, ']') + "}]",
                        "frame 1: duration_ms: nested deeper than 16 levels"}),
        test::CaseName);

TEST(JointMotionFile, LoadNamesThePathAndSaveRefusesAnInvalidMotion)
{
    const servo::testing::TempFolder directory;
    const auto path = directory.Path() / "kneel.json";
    JointMotion motion = ParseJointMotion(kKneel);
    SaveJointMotion(path, motion);
    EXPECT_EQ(JointMotionText(LoadJointMotion(path)), JointMotionText(motion));
    EXPECT_TRUE(std::holds_alternative<JointMotion>(LoadAnyMotion(path)));

    // 200 is outside the 0..127 a speed may have. The save must refuse it before it touches the
    // file, so loading again still gives the 60 saved first.
    motion.frames[1].speed["left_knee"] = 200;
    EXPECT_THROW(SaveJointMotion(path, motion), MotionError);
    EXPECT_EQ(LoadJointMotion(path).frames[1].speed.at("left_knee"), 60) << "the refused save changed the file";
    try {
        LoadJointMotion(directory.Path() / "missing.json");
        FAIL() << "a missing file was loaded";
    } catch (const MotionError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.json"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace torvane::motion
