// The robot file: what a good file gives, and a table of bad ones, each
// refused whole naming the file, the line and the field.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "BipedRobot.h"
#include "TempFolder.h"
#include "robot/RobotFile.h"

namespace torvane::robot {
namespace {

using ::torvane::test::TempFolder;

const std::string kGood = "# a biped, commented as people do\n" + ::torvane::test::kBipedRobotFile +
                          "rest_deg: {left_knee: 0, right_knee: -12.5, left_elbow: 0}\n";

// kGood with its first `from` replaced by `to`.
std::string Changed(const std::string& from, const std::string& to)
{
    // The copy is edited, so kGood stays whole for the next case.
    std::string text = kGood;
    const std::size_t at = text.find(from);
    // EXPECT, as the ASSERT macros return without a value and do not compile in a function giving
    // a string. When `from` is not found, replace() at npos throws std::out_of_range, so a stale
    // pattern fails the test instead of passing kGood through unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(RobotFile, AGoodFileGivesItsLinesAndJointsInFileOrder)
{
    // The second pass puts a UTF-8 byte order mark before the same text, which must change nothing
    // in the result.
    for (const std::string& text : {kGood, "\xEF\xBB\xBF" + kGood}) {
        const RobotFile robot = ParseRobotFile(text, "robots/biped.yaml");
        EXPECT_EQ(robot.name, "biped");
        // ASSERT here and before the joints, as the indexing that follows needs that many entries.
        ASSERT_EQ(robot.lines.size(), 2u);
        EXPECT_EQ(robot.lines[0].name, "legs");
        EXPECT_EQ(robot.lines[0].port, "/dev/serial/by-id/usb-0403_6001_A1B2C3-if00-port0");
        EXPECT_EQ(robot.lines[0].bitRate, 1250000);
        EXPECT_EQ(robot.lines[1].name, "arms");
        EXPECT_EQ(robot.lines[1].bitRate, 625000);
        ASSERT_EQ(robot.joints.size(), 3u);
        EXPECT_EQ(robot.joints[0].name, "left_knee");
        EXPECT_EQ(robot.joints[0].id, 3);
        EXPECT_FALSE(robot.joints[0].reverse);
        EXPECT_EQ(robot.joints[0].limitsDeg, (DegreeRange{-90, 10}));
        EXPECT_EQ(robot.joints[1].name, "right_knee");
        EXPECT_TRUE(robot.joints[1].reverse);
        // A joint without limits keeps them unset; they do not turn into the full range.
        EXPECT_FALSE(robot.joints[1].limitsDeg);
        EXPECT_EQ(robot.joints[2].line, "arms");
        ASSERT_TRUE(robot.restDeg);
        ASSERT_EQ(robot.restDeg->size(), 3u);
        EXPECT_EQ((*robot.restDeg)[1].joint, "right_knee");
        EXPECT_EQ((*robot.restDeg)[1].degrees, -12.5);
        // With no calibration field the path comes from the robot file's own: robots/biped.yaml
        // gives robots/biped.calibration.json.
        EXPECT_EQ(CalibrationPathOf(robot), std::filesystem::path("robots/biped.calibration.json"));
    }
    const RobotFile named = ParseRobotFile(kGood + "calibration: calibrations/biped.json\n", "robots/biped.yaml");
    // A relative calibration path counts from the robot file's folder, not from the working
    // directory.
    EXPECT_EQ(CalibrationPathOf(named), std::filesystem::path("robots/calibrations/biped.json"));
}

TEST(RobotFile, ABadFileIsRefusedNamingTheLineAndTheField)
{
    struct Case {
        std::string text;
        // Counted from 1; 0 where there is no line to name, as for an empty text.
        int line;
        // The path down to the field, joined by dots, as joints.left_knee.id. Empty when the text
        // is refused with no field to blame, as for a tab or bytes that are not UTF-8.
        std::string field;
        // A piece of the message, so the wording around it may change.
        std::string why;
    };
    // Twenty lists inside one another, four past the depth of 16 that the message names.
    const std::string deep = "name: " + std::string(20, '[') + "1" + std::string(20, ']');
    const Case cases[] = {
            {Changed("torvane_robot: 1", "torvane_robot: 2"), 2, "torvane_robot", "unknown version 2"},
            {Changed("torvane_robot: 1\n", ""), 2, "torvane_robot", "is missing"},
            {Changed("rest_deg:", "rest_degs:"), 11, "rest_degs", "unknown field"},
            {Changed("limits_deg: [-90, 10]", "limit_deg: [-90, 10]"), 8, "joints.left_knee.limit_deg",
             "unknown field"},
            {Changed("{line: arms, id: 1}", "{line: feet, id: 1}"), 10, "joints.left_elbow.line",
             "no line \"feet\" (its lines: legs, arms)"},
            {Changed("id: 3,", "id: 32,"), 8, "joints.left_knee.id", "32 is outside 0..31"},
            {Changed("id: 3,", "id: -1,"), 8, "joints.left_knee.id", "-1 is outside 0..31"},
            {Changed("id: 3,", "id: \"3\","), 8, "joints.left_knee.id", "\"3\" is text, not a plain integer"},
            {Changed("id: 3,", "id: '3',"), 8, "joints.left_knee.id", "is text, not a plain integer"},
            {Changed("id: 3,", "id: 3.0,"), 8, "joints.left_knee.id", "3.0 is not a plain integer"},
            {Changed("id: 3,", "id: 0x03,"), 8, "joints.left_knee.id", "0x03 is not a plain integer"},
            {Changed("id: 3,", "id: 03,"), 8, "joints.left_knee.id", "03 is not a plain integer"},
            {Changed("id: 3,", "id: 99999999999999999999,"), 8, "joints.left_knee.id", "far out of range"},
            {Changed("id: 3,", "id: !!int 3,"), 8, "joints.left_knee.id", "a tag"},
            {Changed("id: 3, ", ""), 8, "joints.left_knee.id", "is missing"},
            {Changed("id: 4,", "id: 3,"), 9, "joints.right_knee.id", "ID 3 on line legs is left_knee's already"},
            {Changed("[-90, 10]", "[-140, 10]"), 8, "joints.left_knee.limits_deg", "-140 is outside -135..135"},
            {Changed("[-90, 10]", "[10, -90]"), 8, "joints.left_knee.limits_deg", "must be below the high limit"},
            {Changed("[-90, 10]", "[10, 10]"), 8, "joints.left_knee.limits_deg", "must be below the high limit"},
            {Changed("[-90, 10]", "[-90]"), 8, "joints.left_knee.limits_deg", "must be [low, high]"},
            {Changed("[-90, 10]", "[-90, ten]"), 8, "joints.left_knee.limits_deg", "ten is not a number"},
            {Changed("left_elbow: {", "LeftElbow: {"), 10, "joints.LeftElbow", "no joint name"},
            {Changed("left_elbow: {", "2nd_elbow: {"), 10, "joints.2nd_elbow", "no joint name"},
            {Changed("left_elbow: {", std::string(33, 'e') + ": {"), 10, "joints." + std::string(33, 'e'),
             "at most 32 characters"},
            {Changed("legs: {port", "Legs: {port"), 5, "lines.Legs", "no line name"},
            {Changed("reverse: true", "reverse: yes"), 9, "joints.right_knee.reverse", "true or false, not yes"},
            {Changed("reverse: true", "reverse: on"), 9, "joints.right_knee.reverse", "true or false, not on"},
            {Changed("reverse: true", "reverse: True"), 9, "joints.right_knee.reverse", "true or false"},
            {Changed("rate: 625000", "rate: 9600"), 6, "lines.arms.rate", "9600 bit/s is none of"},
            {Changed("{port: COM4, rate: 625000}", "{port: COM4}"), 6, "lines.arms.rate", "is missing"},
            {Changed("left_elbow: 0}", "left_elbow: 0, left_foot: 1}"), 11, "rest_deg.left_foot",
             "no joint \"left_foot\""},
            {Changed("rest_deg: {left_knee: 0", "rest_deg: {left_knee: 20"), 11, "rest_deg.left_knee",
             "20 is outside the joint's limits -90..10"},
            {Changed("name: biped", "name: \"\""), 3, "name", "must be text"},
            {kGood + "calibration: biped.yaml\n", 12, "calibration", "names the robot file itself"},
            // What yaml-cpp takes silently unless told.
            {Changed("  left_elbow:", "  left_knee: {line: arms, id: 2}\n  left_elbow:"), 10, "joints.left_knee",
             "given twice in one map"},
            {Changed("legs: {port", "legs: &legs {port"), 5, "lines.legs", "an anchor"},
            {Changed("legs: {port", "legs: {<<: {rate: 1250000}, port"), 5, "lines.legs.<<", "a merge key"},
            // An alias needs an anchor, refused above; one without is no YAML.
            {Changed("  arms:", "  feet: *legs\n  arms:"), 6, "", "the referenced anchor is not defined"},
            {kGood + "---\ntorvane_robot: 1\n", 12, "", "a second document"},
            {Changed("rate: 625000", "rate:\t625000"), 6, "", "a tab"},
            {Changed("  arms:", "\tarms:"), 6, "", "a tab"},
            {Changed("# a biped", "# a b\xFFped"), 1, "", "not UTF-8"},
            {Changed("# a biped", "# a b\xC0\xA0ped"), 1, "", "not UTF-8"},
            {Changed("# a biped", "# a b\xED\xA0\x80ped"), 1, "", "not UTF-8"},
            {Changed("# a biped", "# a b\x01ped"), 1, "", "a control character (0x01)"},
            {Changed("name: biped", deep), 3, "name", "nested deeper than 16"},
            {Changed("rate: 625000}", "rate: 625000"), 7, "", "not YAML"},
            {Changed("joints:\n", "joints:\n  [oops]: 1\n"), 8, "joints", "a key that is a map or a list"},
            {"", 0, "", "holds nothing"},
            {"# only a comment\n", 0, "", "holds nothing"},
            {"- a list\n", 1, "", "not a robot file"},
    };
    // A case that goes wrong is noted and the loop goes on. An exception other than RobotFileError
    // is not caught here: it leaves the loop and gtest fails the test with it.
    for (const Case& c : cases) {
        try {
            ParseRobotFile(c.text, "biped.yaml");
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const RobotFileError& error) {
            const std::string what = error.what();
            EXPECT_EQ(error.file(), std::filesystem::path("biped.yaml")) << what;
            EXPECT_EQ(error.line(), c.line) << what;
            EXPECT_EQ(error.field(), c.field) << what;
            EXPECT_NE(what.find(c.why), std::string::npos) << what;
            EXPECT_EQ(what.rfind("biped.yaml" + (c.line > 0 ? ":" + std::to_string(c.line) : std::string()) + ": ", 0),
                      0u)
                    << what;
        }
    }
}

TEST(RobotFile, TheFileIsReadThroughThePathChecks)
{
    TempFolder folder;
    const auto good = folder / "biped.yaml";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // it is loaded.
    std::ofstream(good) << kGood;
    EXPECT_EQ(LoadRobotFile(good).name, "biped");

    const auto fifo = folder / "fifo.yaml";
    // Nothing writes to this FIFO, so a plain blocking open for reading would hang the test; the
    // refusal has to come without that wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto large = folder / "large.yaml";
    // The padding is a YAML comment, so the content is as good as kGood and size is the one ground
    // for refusal. The padding alone has kLargestRobotFile characters; the rest pushes the file
    // over the limit.
    std::ofstream(large) << kGood << "# " << std::string(kLargestRobotFile, 'x') << "\n";
    struct Case {
        std::filesystem::path path;
        std::string why;
    };
    const Case cases[] = {
            {fifo, "a FIFO, not a regular file"},
            {"/dev/null", "a device, not a regular file"},
            {folder.Path(), "a folder, not a regular file"},
            {folder / "missing.yaml", "no such file"},
            {large, "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        try {
            LoadRobotFile(c.path);
            ADD_FAILURE() << "read: " << c.path;
        } catch (const RobotFileError& error) {
            EXPECT_EQ(error.file(), c.path);
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
    }
}

TEST(RobotFile, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    // Without root the lchown below could not hand the link to another user, and the test would
    // fail on its set-up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    TempFolder folder;
    const auto shared = folder / "shared";
    std::filesystem::create_directory(shared);
    // chmod sets the exact mode, where create_directory is subject to the umask: writable by all
    // users and with the sticky bit, as /tmp usually is.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The link's target is a good file, so the refusal can't come from its content.
    std::ofstream(folder / "biped.yaml") << kGood;
    const auto link = shared / "biped.yaml";
    std::filesystem::create_symlink(folder / "biped.yaml", link);
    // lchown changes the link itself; chown would follow it and change the owner of the robot file
    // instead.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    try {
        LoadRobotFile(link);
        ADD_FAILURE() << "followed another user's link";
    } catch (const RobotFileError& error) {
        EXPECT_NE(std::string(error.what()).find("another user's link there is not followed"), std::string::npos)
                << error.what();
    }
}

}  // namespace
}  // namespace torvane::robot
