// The calibration file: its format, which entries fit a robot, and how the
// file is kept: replaced atomically, merged, locked while a calibration runs,
// refused when bad, never written through another user's link or file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "TempFolder.h"
#include "robot/CalibrationStore.h"
#include "robot/Robot.h"

namespace torvane::robot {
namespace {

namespace fs = std::filesystem;
using ::torvane::test::TempFolder;

// A robot with two lines at different rates, so an entry can fail to fit by its line, its servo id
// or its rate. The text names no calibration file, so the default name beside the robot file
// applies.
const std::string kRobot = R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM9, rate: 1250000}
  arms: {port: COM4, rate: 625000}
joints:
  left_knee:  {line: legs, id: 3}
  right_knee: {line: legs, id: 4}
  left_elbow: {line: arms, id: 1}
)";

// Builds an entry with a fixed range of 4800 to 10100 and a fixed time. The default zero of 7480
// lies inside that range; a zero passed in must do so too, or the entry is not a valid one.
JointCalibration Entry(const std::string& line, int id, int rate, int zero = 7480, const std::string& robot = "biped")
{
    return {zero, 4800, 10100, "2024-05-01T10:00:00Z", {robot, line, id, rate}};
}

std::string Read(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    // A file that cannot be opened gives an empty string, so a comparison with text that is not
    // empty also fails when the file is gone.
    text << file.rdbuf();
    return text.str();
}

// Tells a replaced file from one rewritten in place: a rename brings in a new inode, while writing
// into the old file keeps its number.
ino_t InodeOf(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// The names come back sorted, so the order in which the folder lists them does not matter.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(CalibrationFile, WhatIsWrittenReadsBack)
{
    // The two entries differ in line, id, rate and zero, so swapping them would show in the
    // comparison.
    const Calibrations written{{"left_knee", Entry("legs", 3, 1250000)},
                               {"left_elbow", Entry("arms", 1, 625000, 7300)}};
    const std::string text = CalibrationText(written);
    EXPECT_NE(text.find("\"when\": \"2024-05-01T10:00:00Z\""), std::string::npos) << text;
    EXPECT_EQ(ParseCalibration(text, "biped.calibration.json"), written);
    // The number is 19844 days of 86400 seconds plus 36000 seconds, which is ten in the morning
    // UTC.
    EXPECT_EQ(UtcTimestamp(std::chrono::system_clock::time_point(std::chrono::seconds(1714557600))),
              "2024-05-01T10:00:00Z");
}

TEST(CalibrationFile, ABadFileIsRefusedNamingTheField)
{
    // A complete set of valid fields. Most cases below change one thing in it, so that only this
    // one thing can be the reason for the refusal.
    const std::string joint =
            R"("zero": 7480, "low": 4800, "high": 10100, "when": "2024-05-01T10:00:00Z", "robot": "biped", "line": "legs", "id": 3, "rate": 1250000)";
    // `rest` lands after the closing brace of left_knee but still inside "joints", which is where
    // a second joint goes.
    const auto file = [&](const std::string& fields, const std::string& rest = "") {
        return R"({"torvane_calibration": 1, "joints": {"left_knee": {)" + fields + "}" + rest + "}}";
    };
    // Replaces the first place where `from` occurs. `from` has to occur in the text exactly as
    // spelled, spaces included, or replace throws out_of_range.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string fields = joint;
        return file(fields.replace(fields.find(from), from.size(), to));
    };
    struct Case {
        std::string text;
        // The dotted path of the field at fault. It is empty where the fault belongs to the text
        // as a whole, as with broken JSON or a name given twice.
        std::string field;
        std::string why;
    };
    // Several values sit just past a limit: 16384 where 16383 is the highest, and id 32 where 31
    // is. The zero of 4000 is a valid position in itself but lies below the entry's own low of
    // 4800, so the fields are also checked against each other.
    const Case cases[] = {
            {"{", "", "not JSON"},
            {"[]", "", "not a calibration file"},
            {R"({"torvane_calibration": 2, "joints": {}})", "torvane_calibration", "unknown version 2"},
            {R"({"torvane_calibration": 1, "joints": {}, "robot": "biped"})", "robot", "unknown field"},
            {file(joint + R"(, "offset": 3)"), "joints.left_knee.offset", "unknown field"},
            {with("\"zero\": 7480", "\"zero\": 4000"), "joints.left_knee.zero",
             "zero 4000 is outside its range 4800..10100"},
            {with("\"zero\": 7480", "\"zero\": 7480.5"), "joints.left_knee.zero", "must be a whole number"},
            {with("\"high\": 10100", "\"high\": 16384"), "joints.left_knee.high", "16384 is outside 1..16383"},
            {with("\"id\": 3", "\"id\": 32"), "joints.left_knee.id", "32 is outside 0..31"},
            {with("\"rate\": 1250000", "\"rate\": 9600"), "joints.left_knee.rate", "9600 bit/s is none of"},
            {with("\"when\": \"2024-05-01T10:00:00Z\"", "\"when\": \"yesterday\""), "joints.left_knee.when",
             "no UTC time"},
            {with("\"robot\": \"biped\", ", ""), "joints.left_knee.robot", "is missing"},
            {with("\"id\": 3", "\"id\": 3, \"id\": 4"), "", "\"id\" is given twice"},
            {file(joint, R"(, "left_knee": {)" + joint + "}"), "", "\"left_knee\" is given twice"},
            {R"({"torvane_calibration": 1, "joints": {"Left Knee": {}}})", "joints.Left Knee", "no joint name"},
    };
    for (const Case& c : cases) {
        try {
            ParseCalibration(c.text, "biped.calibration.json");
            // This does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const CalibrationError& error) {
            EXPECT_EQ(error.field(), c.field) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
            // With 0 as its second argument rfind looks only at the start, so the message must
            // begin with the file's name.
            EXPECT_EQ(std::string(error.what()).rfind("biped.calibration.json: ", 0), 0u) << error.what();
        }
    }
}

TEST(CalibrationFile, OnlyEntriesMadeForThisRobotAtTheseAddressesApply)
{
    const RobotFile file = ParseRobotFile(kRobot, "biped.yaml");
    // Only left_knee fits in every respect. right_knee was made for another robot, left_elbow for
    // servo 2 where the robot file has 1, and "tail" is no joint of this robot.
    const Calibrations calibrations{
            {"left_knee", Entry("legs", 3, 1250000, 7000)},
            {"right_knee", Entry("legs", 4, 1250000, 7000, "quadruped")},
            {"left_elbow", Entry("arms", 2, 625000)},
            {"tail", Entry("legs", 9, 1250000)},
    };
    const Robot robot = RobotOf(file, calibrations);
    ASSERT_TRUE(robot.JointNamed("left_knee")->calibration);
    EXPECT_EQ(ZeroOf(*robot.JointNamed("left_knee")), 7000);
    EXPECT_FALSE(robot.JointNamed("right_knee")->calibration);
    // 7500 is the zero of a joint without a calibration, so the 7000 of the refused entry must not
    // show here.
    EXPECT_EQ(ZeroOf(*robot.JointNamed("right_knee")), 7500);
    EXPECT_FALSE(robot.JointNamed("left_elbow")->calibration);
    // The list is compared whole: two notes in this order, and none for "tail".
    EXPECT_EQ(robot.calibrationNotes,
              (std::vector<std::string>{
                      "right_knee: calibrated for the robot \"quadruped\", not \"biped\": not applied",
                      "left_elbow: calibrated as servo 2 at 625000 bit/s on line arms, but the robot file has it as "
                      "servo 1 at 625000 bit/s on line arms: not applied"}));
}

class CalibrationStore : public ::testing::Test {
protected:
    // The folder is a member and so exists before this body runs. Each test gets a new fixture,
    // and with it a fresh folder holding only the robot file.
    CalibrationStore() { std::ofstream(RobotPath()) << kRobot; }

    fs::path RobotPath() const { return folder_ / "biped.yaml"; }
    fs::path CalibrationPath() const { return folder_ / "biped.calibration.json"; }
    RobotFile File() const { return LoadRobotFile(RobotPath()); }

    TempFolder folder_;
};

TEST_F(CalibrationStore, ASaveReplacesTheFileAtomicallyAndKeepsTheOtherJoints)
{
    // A missing file is no error and gives an empty result, which is how the first save can start
    // from nothing.
    EXPECT_FALSE(ReadCalibrationFile(CalibrationPath()));
    {
        // The lock lives only in this block. It must be gone before the next one is made, since a
        // second lock at the same time is refused.
        CalibrationLock lock(File());
        EXPECT_EQ(lock.File(), CalibrationPath());
        lock.Save({{"left_knee", Entry("legs", 3, 1250000, 7000)}});
    }
    const ino_t first = InodeOf(CalibrationPath());
    {
        CalibrationLock lock(File());
        lock.Save({{"left_elbow", Entry("arms", 1, 625000, 7300)}});
        // Renamed over the old file.
        EXPECT_NE(InodeOf(CalibrationPath()), first);
        // Looked at while the lock is still held: its file is there, and no temporary file is left
        // from the save.
        EXPECT_EQ(Names(folder_.Path()),
                  (std::set<std::string>{"biped.yaml", "biped.calibration.json", "biped.calibration.json.lock"}));
        lock.Save({{"left_knee", Entry("legs", 3, 1250000, 7100)}});
    }
    // Nothing left beside it, the lock gone with its holder.
    EXPECT_EQ(Names(folder_.Path()), (std::set<std::string>{"biped.yaml", "biped.calibration.json"}));
    const Robot robot = LoadRobot(RobotPath());
    // 7100 shows that a later entry for the same joint wins. The elbow's 7300 was not part of the
    // last save, so it is here only because that save merged its entry into the file.
    EXPECT_EQ(ZeroOf(*robot.JointNamed("left_knee")), 7100);
    EXPECT_EQ(ZeroOf(*robot.JointNamed("left_elbow")), 7300);
    EXPECT_FALSE(robot.JointNamed("right_knee")->calibration);
}

TEST_F(CalibrationStore, ASecondCalibrationAtOnceIsRefused)
{
    // Held by pointer so that reset() can release it in the middle of the test.
    auto first = std::make_unique<CalibrationLock>(File());
    try {
        // Both locks are taken in one process, so the refusal cannot depend on the process ids
        // differing. A POSIX record lock, for one, would not conflict here.
        CalibrationLock second(File());
        ADD_FAILURE() << "a second lock was taken";
    } catch (const CalibrationError& error) {
        EXPECT_NE(std::string(error.what())
                          .find("another calibration of this robot runs (it holds "
                                "biped.calibration.json.lock)"),
                  std::string::npos)
                << error.what();
    }
    first.reset();
    EXPECT_NO_THROW(CalibrationLock again(File()));
}

TEST_F(CalibrationStore, ABadFileIsRefusedAndNotOverwritten)
{
    // The entry has a zero and nothing else, so the first field found missing is "low".
    const std::string bad = R"({"torvane_calibration": 1, "joints": {"left_knee": {"zero": 1}}})";
    std::ofstream(CalibrationPath()) << bad;
    try {
        LoadRobot(RobotPath());
        ADD_FAILURE() << "a bad calibration was applied";
    } catch (const CalibrationError& error) {
        EXPECT_EQ(error.file(), CalibrationPath());
        EXPECT_EQ(error.field(), "joints.left_knee.low");
    }
    // Taking the lock succeeds although the file is bad. The refusal comes from Save, which would
    // otherwise have to drop the content it cannot read.
    CalibrationLock lock(File());
    EXPECT_THROW(lock.Save({{"left_elbow", Entry("arms", 1, 625000)}}), CalibrationError);
    EXPECT_EQ(Read(CalibrationPath()), bad);
}

TEST_F(CalibrationStore, ACalibrationPathLeadingToTheRobotFileIsNotWritten)
{
    // Opening the stream empties the robot file, so the whole text is written again with the
    // calibration path added.
    std::ofstream(RobotPath()) << kRobot << "calibration: calibration.json\n";
    fs::create_symlink("biped.yaml", folder_ / "calibration.json");
    // Read after the rewrite, so the comparison at the end is with the text that the save found.
    const std::string robotText = Read(RobotPath());
    CalibrationLock lock(File());
    try {
        lock.Save({{"left_knee", Entry("legs", 3, 1250000)}});
        ADD_FAILURE() << "wrote over the robot file";
    } catch (const CalibrationError& error) {
        EXPECT_NE(std::string(error.what()).find("it is the robot file itself"), std::string::npos) << error.what();
    }
    EXPECT_EQ(Read(RobotPath()), robotText);
}

TEST_F(CalibrationStore, AnotherUsersLinkOrFileIsNotWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a link or file of another user needs root";
    const fs::path target = folder_ / "elsewhere.json";
    // The content is a valid calibration, so the owner is the only reason left to refuse the save.
    const std::string kept = CalibrationText({{"left_elbow", Entry("arms", 1, 625000)}});
    struct Case {
        const char* name;
        bool link;
    };
    for (const Case c : {Case{"another user's link", true}, Case{"another user's file", false}}) {
        std::ofstream(target) << kept;
        // Clears what the previous case left. For a link this removes the link and not its target.
        fs::remove(CalibrationPath());
        if (c.link)
            fs::create_symlink(target, CalibrationPath());
        else
            std::ofstream(CalibrationPath()) << kept;
        ASSERT_EQ(::lchown(CalibrationPath().c_str(), 65534, 65534), 0) << c.name;
        CalibrationLock lock(File());
        try {
            lock.Save({{"left_knee", Entry("legs", 3, 1250000)}});
            ADD_FAILURE() << "wrote through " << c.name;
        } catch (const CalibrationError& error) {
            EXPECT_NE(std::string(error.what()).find("not a file of yours"), std::string::npos) << error.what();
        }
        EXPECT_EQ(Read(target), kept) << c.name;
        // In the link case this reads the target through the link. In the file case it is the
        // check that matters, since nothing leads to the target there.
        EXPECT_EQ(Read(CalibrationPath()), kept) << c.name;
    }
}

}  // namespace
}  // namespace torvane::robot
