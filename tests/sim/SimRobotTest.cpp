// torvane-sim --robot: one virtual line for each line of a robot file, with
// its joints' servos in place, as torvane finds them through the ports and
// the --line overrides it prints.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "BipedRobot.h"
#include "TempFolder.h"
#include "TorvaneProcess.h"

namespace torvane::sim {
namespace {

using namespace std::chrono_literals;
using test::SimProcess;

namespace fs = std::filesystem;

// The tests below rely on its content: line legs has the joints left_knee (ID 3) and right_knee
// (ID 4) at 1250000 bit/s, and line arms has ID 1 at 625000 bit/s on COM4.
const std::string& kBiped = ::torvane::test::kBipedRobotFile;

// Looks at the entry itself without following a link, so a link to a terminal that is gone still
// counts as there.
bool Exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// Holds one folder for each test, with the robot files in it and the port map in a subfolder that
// the fixture itself does not create. Tests that need a running simulator go through Start, which
// reads all start lines up to the overrides. What they read next from sim_ is therefore the trace
// or the control output.
class SimRobot : public ::testing::Test {
protected:
    fs::path WriteRobot(const std::string& text, const std::string& name = "biped.yaml") const
    {
        const fs::path path = folder_ / name;
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before a program reads it.
        std::ofstream(path) << text;
        return path;
    }

    std::vector<std::string> SimArgs(const std::string& robot, std::vector<std::string> more) const
    {
        std::vector<std::string> args = {"--dir", ports_.string(), "--no-wire-delay", "--robot", robot};
        // The extra arguments come last, after the ones that all runs share.
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Starts torvane-sim on the robot file and reads a start line for each of
    // its `lines` ("torvane-sim: line legs: COM9 -> /dev/pts/5"), checking
    // that each link leads there, then the overrides line. Returns the port
    // of each line.
    std::map<std::string, std::string> Start(const std::string& robot, const std::vector<std::string>& lines,
                                             std::vector<std::string> more = {})
    {
        // The process is kept in the fixture, so it runs on after Start returns and the test can
        // signal it or send it control lines.
        sim_ = std::make_unique<SimProcess>(SimArgs(robot, more));
        std::map<std::string, std::string> ports;
        std::string overrides;
        for (const std::string& line : lines) {
            const std::string start = sim_->ReadLine();
            const std::string prefix = "torvane-sim: line " + line + ": ";
            const auto arrow = start.find(" -> ");
            EXPECT_EQ(start.rfind(prefix, 0), 0u) << start;
            // The EXPECT above does not stop the function, so a wrong line ends it here before it
            // is cut up with a bad position. Callers notice by the empty map.
            if (start.rfind(prefix, 0) != 0 || arrow == std::string::npos)
                return {};
            // For "torvane-sim: line legs: COM9 -> /dev/pts/5" the prefix is 24 long and the arrow
            // is at 28, so 4 characters give "COM9". The terminal's path starts at 32.
            const std::string port = start.substr(prefix.size(), arrow - prefix.size());
            EXPECT_EQ(fs::read_symlink(ports_ / port), start.substr(arrow + 4));
            ports[line] = port;
            // Builds for example "--line legs=COM9 --line arms=COM4". The whole text is compared
            // below, so `lines` must be in the order in which the program prints them.
            overrides += (overrides.empty() ? "" : " ") + std::string("--line ") + line + "=" + port;
        }
        EXPECT_EQ(sim_->ReadLine(), "torvane-sim: use " + overrides);
        return ports;
    }

    // What `torvane scan` finds on the port; its status is 1 when it finds nothing.
    std::string Scan(const std::string& port, const std::string& ids = "0-5") const
    {
        // Runs the real torvane against the simulated port. It tries several IDs at three rates,
        // so a servo at a wrong ID or rate shows up in the result as well as a missing one.
        const auto scan = cli::testing::RunTorvane({"scan", "--ids", ids, "--rates", "115200,625000,1250000", "--dir",
                                                    ports_.string(), "--port", port, "--timeout", "100"});
        EXPECT_EQ(scan.status, scan.out.empty() ? 1 : 0) << scan.err;
        return scan.out;
    }

    // Sends one control line and returns its answer.
    std::string Control(const std::string& line)
    {
        // The newline ends the command. The next line read is taken as its answer, so all earlier
        // output must have been read before, and a trace would get in the way.
        sim_->Send(line + "\n");
        return sim_->ReadLine();
    }

    ::torvane::test::TempFolder folder_;
    // Made from folder_, so it must be declared after it. sim_ comes last and is therefore
    // destroyed first, while the folder still exists.
    fs::path ports_ = folder_ / "ports";
    std::unique_ptr<SimProcess> sim_;
};

TEST_F(SimRobot, EachLineOfTheFileIsAPortWhoseServosAnswerAtTheirJointsIdsAndTheLinesRate)
{
    const auto ports = Start(WriteRobot(kBiped), {"legs", "arms"}, {"--trace"});
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports.at("arms"), "COM4") << "a COMn port keeps its name";
    EXPECT_NE(ports.at("legs"), "COM4");

    // The exact text also proves that the servos of one line do not answer on the port of the
    // other.
    EXPECT_EQ(Scan(ports.at("legs")), "ID 3 at 1250000 bit/s\nID 4 at 1250000 bit/s\n");
    EXPECT_EQ(Scan(ports.at("arms")), "ID 1 at 625000 bit/s\n");

    // Each line's trace names its line.
    std::map<std::string, std::size_t> traced;
    // Reads until the trace has been quiet for 500 ms, which leaves the lines of both scans behind
    // it.
    for (std::string line; !(line = sim_->ReadLine(500ms)).empty();) {
        const std::string name = line.substr(0, line.find(": "));
        ASSERT_TRUE(name == "legs" || name == "arms") << line;
        ++traced[name];
        // The scans also try rates at which no servo runs, so the rate is checked on answers only.
        // Those must carry the rate of their own line.
        if (line.find("answer to ID read") != std::string::npos) {
            EXPECT_NE(line.find(name == "legs" ? "1250000" : " 625000"), std::string::npos) << line;
        }
    }
    EXPECT_GT(traced["legs"], 0u);
    EXPECT_GT(traced["arms"], 0u);

    sim_->Signal(SIGINT);
    EXPECT_EQ(sim_->Wait(), 0);
    // Read after the program has ended, so its last words are included. They must name the link of
    // each port, and the link and its lock must be gone.
    const std::string said = sim_->ReadAllErrors();
    for (const auto& [line, port] : ports) {
        EXPECT_FALSE(Exists(ports_ / port)) << line;
        EXPECT_FALSE(Exists(ports_ / (port + ".lock"))) << line;
        EXPECT_NE(said.find((ports_ / port).string()), std::string::npos) << said;
    }
}

TEST_F(SimRobot, LinesThatNameTheirPortKeepItAndTheOthersTakeTheNextFreeNames)
{
    // The first line would take COM9, the first free name, were it made before
    // the lines that name COM9 and COM10 (in any case, as torvane takes it).
    const auto ports = Start(WriteRobot(R"(torvane_robot: 1
name: three
lines:
  first: {port: /dev/ttyUSB7, rate: 115200}
  second: {port: COM9, rate: 115200}
  third: {port: com10, rate: 115200}
joints:
  a: {line: first, id: 1}
  b: {line: second, id: 2}
  c: {line: third, id: 3}
)"),
                             {"first", "second", "third"});
    // /dev/ttyUSB7 is no COMn name, so line first takes a free one. With COM9 and COM10 given to
    // the lines that ask for them, that is COM11. The name com10 comes out as COM10.
    EXPECT_EQ(ports, (std::map<std::string, std::string>{{"first", "COM11"}, {"second", "COM9"}, {"third", "COM10"}}));
    // The scan covers IDs 1 to 3, so a servo of the other two lines on this port would be seen.
    EXPECT_EQ(Scan("COM11", "0-3"), "ID 1 at 115200 bit/s\n");
}

TEST_F(SimRobot, APortNameTakenEndsTheRunNamingItsLineAndRemovesThePortsMadeBefore)
{
    SimProcess other({"--dir", ports_.string(), "--port", "COM4"});
    // Waits until the other servo has its link, so COM4 is surely taken when the robot starts.
    ASSERT_EQ(test::LinkOf(other, ports_), ports_ / "COM4");
    SimProcess sim(SimArgs(WriteRobot(R"(torvane_robot: 1
name: biped
lines:
  legs: {port: /dev/ttyUSB0, rate: 1250000}
  arms: {port: COM5, rate: 625000}
  hands: {port: COM4, rate: 625000}
joints:
  left_knee: {line: legs, id: 3}
  left_elbow: {line: arms, id: 1}
  left_hand: {line: hands, id: 1}
)"),
                           {}));
    // The same status as for a taken name without --robot. One line that fails ends the whole run,
    // even though COM5 was free for arms.
    EXPECT_EQ(sim.Wait(), 3);
    EXPECT_NE(sim.ReadAllErrors().find("torvane-sim: line hands: the port name COM4 is taken"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(ports_))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    // COM5 or its lock in the list would be a port left by the failed run.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"COM4", "COM4.lock"})) << "only the other servo's port stays";
}

TEST_F(SimRobot, ABadFileOrAnOptionOfOneLineIsRefusedBeforeAnyPortIsMade)
{
    const std::string robot = WriteRobot(kBiped).string();
    // The quotes make the ID a text and not a number. The joint is on the sixth line of the file,
    // which is the 6 in the expected "text-id.yaml:6:".
    const std::string textId = WriteRobot(R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 1250000}
joints:
  left_knee: {line: legs, id: "3"}
)",
                                          "text-id.yaml");
    // COM4 and com4 differ only in case and count as the same port.
    const std::string onePort = WriteRobot(R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 1250000}
  arms: {port: com4, rate: 625000}
joints:
  left_knee: {line: legs, id: 3}
  left_elbow: {line: arms, id: 1}
)",
                                           "one-port.yaml");
    // The line spare is valid in itself but has no joint, so there is nothing to simulate on it
    // unless --factory gives it servos.
    const std::string spare = WriteRobot(R"(torvane_robot: 1
name: biped
lines:
  legs: {port: COM4, rate: 1250000}
  spare: {port: COM5, rate: 115200}
joints:
  left_knee: {line: legs, id: 3}
)",
                                         "spare.yaml");
    // Each case names a robot file, the options added to it and a part of the message. The first
    // five are about the file, the others about options that clash with --robot or do not fit it.
    const struct {
        std::string robot;
        std::vector<std::string> more;
        std::string says;
    } cases[] = {
            {textId, {}, "text-id.yaml:6: joints.left_knee.id: "},
            {(folder_ / "missing.yaml").string(), {}, "missing.yaml: cannot be read"},
            {folder_.Path().string(), {}, "cannot be read"},
            {onePort, {}, "lines legs and arms both name the port com4: one adapter cannot be two lines"},
            {spare, {}, "line spare has no joint, so no servo to play; give it servos with --factory spare:N"},
            {robot, {"--port", "COM7"}, "--port cannot be used with --robot: each line of the robot file gets"},
            {robot, {"--id", "3"}, "--id cannot be used with --robot: the robot file's joints place its servos"},
            {robot, {"--rate", "115200"}, "--rate cannot be used with --robot"},
            {robot, {"--slave"}, "--slave cannot be used with --robot"},
            {robot, {"--servo", "5"}, "--servo cannot be used with --robot"},
            {robot, {"--silent-after", "3:10"}, "--silent-after cannot be used with --robot"},
            {robot, {"--factory", "4"}, "--factory 4: with --robot use LINE:N[:ID[:RATE]]"},
            {robot, {"--factory", "legs:0"}, "--factory legs:0: with --robot use LINE:N[:ID[:RATE]], N 1..32"},
            {robot, {"--factory", "feet:2"}, "has no line \"feet\" (its lines: legs, arms)"},
    };
    for (const auto& c : cases) {
        SimProcess sim(SimArgs(c.robot, c.more));
        EXPECT_EQ(sim.Wait(), 2) << c.says;
        const std::string said = sim.ReadAllErrors();
        EXPECT_EQ(said.rfind("torvane-sim: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // The fixture does not create this folder, so its absence shows that the refusal came
        // before any work on the ports. A case that did create it would make the later ones fail
        // too.
        EXPECT_FALSE(Exists(ports_)) << c.says << ": a port-map directory was made";
    }
}

TEST_F(SimRobot, ControlNamesTheServosOfSeveralLinesByLineAndNumber)
{
    // The two factory servos take the place of the joint's servo on arms, while legs keeps its
    // own. --control makes the program list the servos and then take commands.
    const auto ports = Start(WriteRobot(kBiped), {"legs", "arms"}, {"--factory", "arms:2", "--control"});
    ASSERT_EQ(ports.size(), 2u);
    std::vector<std::string> listed;
    // The list has one line for each of the four servos. It must be read here, or the first
    // Control call would take one of these lines for its answer.
    for (int i = 0; i < 4; ++i)
        listed.push_back(sim_->ReadLine());
    EXPECT_EQ(listed, (std::vector<std::string>{
                              "torvane-sim: servo legs:1: ID 3 at 1250000 bit/s, plugged in (joint left_knee)",
                              "torvane-sim: servo legs:2: ID 4 at 1250000 bit/s, plugged in (joint right_knee)",
                              "torvane-sim: servo arms:1: ID 1 at 115200 bit/s, unplugged",
                              "torvane-sim: servo arms:2: ID 1 at 115200 bit/s, unplugged",
                      }));
    // Nothing is plugged in on this line yet, so the scan prints nothing and ends with status 1,
    // which Scan accepts for an empty result.
    EXPECT_EQ(Scan("COM4"), "") << "the factory servos stand in for the line's joints, unplugged";

    const std::string servos = "the servos are legs:1 to legs:2, arms:1 to arms:2";
    // With two lines a bare number is ambiguous, and an empty line name or number is refused like
    // an unknown servo. The path is refused because the servo still holds its shaft.
    const struct {
        std::string line;
        std::string says;
    } refused[] = {
            {"plug", "plug needs a servo LINE:K: " + servos},
            {"plug 1", "servo 1 of which line? Name it as LINE:K: " + servos},
            {"plug arms:3", "no servo arms:3: " + servos},
            {"plug feet:1", "no servo feet:1: " + servos},
            {"plug arms:", "no servo arms:: " + servos},
            {"plug :1", "no servo :1: " + servos},
            {"path legs:1 0:6000",
             "servo legs:1 holds its shaft (ID 3 at 1250000 bit/s): a hand turns a free shaft only; free it first"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Control(c.line), "torvane-sim: refused \"" + c.line + "\": " + c.says);

    // Both servos on arms have ID 1 at 115200 bit/s, so the scan after this must find exactly one.
    // It also shows that the refused commands plugged nothing in.
    EXPECT_EQ(Control("plug arms:2"), "torvane-sim: servo arms:2 plugged in: ID 1 at 115200 bit/s");
    EXPECT_EQ(Scan("COM4"), "ID 1 at 115200 bit/s\n");
    // A joint's servo can be unplugged like a factory one. ID 4 on the same line must go on
    // answering.
    EXPECT_EQ(Control("unplug legs:1"), "torvane-sim: servo legs:1 unplugged: ID 3 at 1250000 bit/s");
    EXPECT_EQ(Scan(ports.at("legs")), "ID 4 at 1250000 bit/s\n");
}

TEST_F(SimRobot, ControlTakesAPlainNumberWhenTheRobotHasOneLine)
{
    // The returned map is not needed here, but the call still reads the start lines, so the servo
    // list comes next.
    Start(WriteRobot(R"(torvane_robot: 1
name: arm
lines:
  arm: {port: COM6, rate: 625000}
joints:
  wrist: {line: arm, id: 2}
)"),
          {"arm"}, {"--factory", "arm:1", "--control"});
    EXPECT_EQ(sim_->ReadLine(), "torvane-sim: servo arm:1: ID 1 at 115200 bit/s, unplugged");
    // Even with a single servo the command must name it; there is no default.
    EXPECT_EQ(Control("plug"), "torvane-sim: refused \"plug\": plug needs a servo LINE:K: the servo is arm:1");
    // With one line the bare number 1 means arm:1. The full name works as well, as the next
    // command shows.
    EXPECT_EQ(Control("plug 1"), "torvane-sim: servo arm:1 plugged in: ID 1 at 115200 bit/s");
    EXPECT_EQ(Control("unplug arm:1"), "torvane-sim: servo arm:1 unplugged: ID 1 at 115200 bit/s");
}

}  // namespace
}  // namespace torvane::sim
