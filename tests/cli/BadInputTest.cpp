// Wrong input ends with status 2 and a line naming the fault before anything
// reaches the line; a port that cannot be opened ends with status 3 and the
// reason with its remedy.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "CliTest.h"
#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"

namespace torvane::cli::testing {
namespace {

// The tests run the torvane program as a separate process against virtual servos and judge it by
// its exit status, by the text it prints and, in most tests, by the frames the servos heard. Wrong
// arguments must end with status 2 and port trouble with status 3, in both cases without a frame
// on the line. Two tests walk a table of Case entries; the others build one situation each: a
// directory open to others, a foreign user, several ports. Messages are compared from their start
// with StartsWith where the tail may vary, and in full where each part can be worked out.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Reads the name the kernel keeps for this process. The tests hold a port from their own process,
// so this name, with the process's own pid, is what a busy message must show as the holder.
std::string OwnCommand()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// One run of the program and what it must end with. `name` only labels a failed expectation; it is
// never passed to the program.
struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;  // the start of the one line on stderr, after "torvane: "
};

TEST_F(CliTest, WrongInputIsRefusedBeforeAnythingIsSent)
{
    // Line() and OnLine() dereference the line, so it must be started first. A servo is there to
    // hear frames, so a count of zero shows that the program sent none.
    StartLine({Servo(1, 115200)});
    // Holds a parameter line but no section header, so the load must fail for the missing section.
    std::ofstream(File("broken.SVB")) << "STR=50\r\n";
    // The header is the right one, so the missing section cannot be the cause here: 70 * 1024 =
    // 71680 semicolons follow it, and the refusal must say that the file cannot be read.
    std::ofstream(File("huge.SVB")) << "[Torvane]\r\n" << std::string(70 * 1024, ';');
    // A directory with the name of a parameter file exists, yet has no contents to read as a file.
    std::filesystem::create_directory(File("folder.SVB"));
    // Kept in a variable because the end of the test compares the file with it, after the dump
    // onto that file has been refused.
    const std::string notes = "not a parameter file\n";
    std::ofstream(File("notes.txt")) << notes;
    const std::string nothing = "; nothing was written";
    const std::string nothingSent = "; nothing was sent";
    // Part of the expected message, so a parameter added, renamed or reordered in the program must
    // be changed here as well.
    const std::string names = "(the parameters are stretch, speed, temperature, current, punch, deadband, damping, "
                              "protection, reverse, rotation, slave, limit-high, limit-low, offset, version)";
    // Many values sit just past a limit: 251 after 250, 32 after 31, 16384 after 16383. The huge
    // angle gives position 4294967320, which is 2^32 + 24; cut to 32 bits it would become 24 and
    // pass as a position within 1..16383, so the range must be checked before any narrowing.
    // "strech" is near enough to a real name to earn a suggestion, while "temp" must get the list
    // alone.
    const Case cases[] = {
            {"unknown parameter to get",
             {"get", "strech"},
             2,
             "unknown parameter \"strech\": did you mean stretch? " + names + nothingSent},
            {"unknown parameter to set",
             {"set", "strech=5"},
             2,
             "unknown parameter \"strech\": did you mean stretch? " + names + nothingSent},
            {"parameter near none", {"get", "temp"}, 2, "unknown parameter \"temp\" " + names + nothingSent},
            {"value out of range", {"set", "stretch=200"}, 2, "stretch 200 is out of range 1..127" + nothingSent},
            {"offset out of range", {"set", "offset=251"}, 2, "offset 251 is out of range 190..250" + nothingSent},
            {"read-only parameter", {"set", "version=3"}, 2, "version cannot be written" + nothingSent},
            {"malformed PARAM=VALUE",
             {"set", "stretch:5"},
             2,
             "\"stretch:5\" is not NAME=VALUE (for example stretch=80)" + nothingSent},
            {"value not a number", {"set", "stretch=fast"}, 2, "stretch: \"fast\" is not a whole number" + nothingSent},
            {"no name", {"set", "=5"}, 2, "\"=5\" is not NAME=VALUE (for example stretch=80)" + nothingSent},
            {"a name in capitals",
             {"set", "STRETCH=5"},
             2,
             "unknown parameter \"STRETCH\": did you mean stretch? " + names + nothingSent},
            {"value in hex", {"set", "stretch=0x40"}, 2, "stretch: \"0x40\" is not a whole number" + nothingSent},
            {"no value", {"set", "stretch="}, 2, "stretch: \"\" is not a whole number" + nothingSent},
            {"value beyond any integer",
             {"set", "stretch=99999999999"},
             2,
             "stretch: \"99999999999\" is not a whole number" + nothingSent},
            {"a parameter twice", {"set", "stretch=5", "stretch=6"}, 2, "stretch is given twice" + nothingSent},
            {"a parameter twice, spelt two ways",
             {"set", "limit-low=4000", "limit_low=4100"},
             2,
             "limit-low is given twice" + nothingSent},
            {"below a range", {"set", "limit-low=-1"}, 2, "limit-low -1 is out of range 3000..7000" + nothingSent},
            {"unknown among known to get",
             {"get", "speed", "sped"},
             2,
             "unknown parameter \"sped\": did you mean speed? " + names + nothingSent},
            {"ID 32", {"get", "--id", "32"}, 2, "--id: Value 32 not in range 0 to 31"},
            {"new ID 32", {"id", "--set", "32"}, 2, "--set: Value 32 not in range 0 to 31"},
            {"rate 9600", {"get", "--rate", "9600"}, 2, "--rate: 9600 not in {115200,625000,1250000}"},
            {"new rate 9600", {"rate", "--set", "9600"}, 2, "--set: 9600 not in {115200,625000,1250000}"},
            {"scan rate 9600", {"scan", "--rates", "115200,9600"}, 2, "--rates: 9600 not in {115200,625000,1250000}"},
            {"scan ID 40", {"scan", "--ids", "0-40"}, 2, "--ids 0-40: give IDs and ranges of IDs within 0..31"},
            {"offset 260", {"offset", "--set", "260"}, 2, "--set: Value 260 not in range 190 to 250"},
            {"move to 0", {"move", "0"}, 2, "position 0 is the free request: use torvane free"},
            {"move beyond the frame",
             {"move", "16384"},
             2,
             "position 16384 is outside 1..16383, what a position command carries"},
            {"move to an angle beyond the frame",
             {"move", "--angle", "300"},
             2,
             "angle 300° (position 16390) is outside 1..16383"},
            {"move to a huge angle",
             {"move", "--angle", "144954894"},
             2,
             "angle 144954894° (position 4294967320) is outside 1..16383"},
            {"move to no angle", {"move", "--angle", "nan"}, 2, "angle nan° is no number of degrees"},
            {"move to nothing", {"move"}, 2, "give a POSITION (servo units, 7500 at the centre) or --angle DEG"},
            {"follow at 0 Hz", {"follow", "--hz", "0"}, 2, "--hz: Value 0 not in range 1 to 10000"},
            {"no time to wait", {"get", "--timeout", "0"}, 2, "--timeout: Value 0 not in range"},
            {"unknown command",
             {"fly"},
             2,
             "unknown command \"fly\" (the commands are doctor, ports, scan, dump, get, id, load, offset, rate, set, "
             "follow, free, motion, move, pose, robot)"},
            {"missing .SVB",
             {"load", File("missing.SVB").string()},
             2,
             "cannot load " + File("missing.SVB").string() + ": no such file" + nothing},
            {"broken .SVB",
             {"load", File("broken.SVB").string()},
             2,
             "cannot load " + File("broken.SVB").string() +
                     ": it has no [Torvane] section, so it is not a Torvane parameter file" + nothing},
            {"unreadable .SVB", {"load", File("folder.SVB").string()}, 2, "cannot read " + File("folder.SVB").string()},
            {"huge .SVB", {"load", File("huge.SVB").string()}, 2, "cannot read " + File("huge.SVB").string()},
            {"dump over another file",
             {"dump", File("notes.txt").string()},
             2,
             "will not replace " + File("notes.txt").string() + " with a dump: "},
    };
    for (const Case& c : cases) {
        // The cases share one line, so the trace is emptied to let the frame count below speak for
        // this case alone.
        Line().ClearTrace();
        // OnLine appends its own --timeout, so the case with "--timeout 0" passes that option
        // twice and must still be refused for the 0.
        const Finished run = OnLine(c.args);
        EXPECT_FALSE(run.hung) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_TRUE(StartsWith(run.err, "torvane: " + c.message)) << c.name << ": " << run.err;
        // The check above looks only at the start of stderr; this one makes sure that no second
        // line follows it.
        EXPECT_EQ(Lines(run.err).size(), 1u) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        // Counts frames of every kind, so a mere read before the refusal would fail the case too.
        EXPECT_EQ(FramesHeardAtAll(), 0u) << c.name;
    }
    std::ifstream kept(File("notes.txt"));
    // The iterator pair takes the file byte by byte, line ends included, so a changed, cut or
    // emptied file would show.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), notes);
}

TEST_F(CliTest, APortThatIsBusyMissingOrNotPermittedEndsWithStatus3AndTheRemedy)
{
    StartLine({Servo(1, 115200)});
    servo::PosixPort holder;
    // The test process itself holds the port while the program tries it. Without this hold the run
    // below would prove nothing, hence the ASSERT.
    ASSERT_TRUE(holder.Open(Line().PortName(), 115200, PortDirectory()).ok());
    const Finished busy = OnLine({"get"});
    EXPECT_EQ(busy.status, 3) << busy.err;
    // Compared in full: the port's name, the path of its link, and the command and pid of the
    // holder are all known to this process.
    EXPECT_EQ(busy.err, "torvane: cannot open " + Line().PortName() + " (" + Line().LinkPath().string() +
                                "): busy — held by " + OwnCommand() + " (pid " + std::to_string(::getpid()) + ")\n");
    holder.Close();

    // Each case brings its own --port, so the loop uses Run, which adds only the port-map
    // directory; OnLine would add a second --port.
    const Case cases[] = {
            {"unknown name", {"get", "--port", "COM999"}, 3, "cannot open COM999: no such port"},
            {"missing device",
             {"get", "--port", "/dev/ttyUSB99"},
             3,
             "cannot open /dev/ttyUSB99: the device is missing (unplugged?)"},
            {"not a serial device",
             {"get", "--port", "/dev/null"},
             3,
             "cannot open /dev/null: /dev/null is not a serial device (it is a mem device)"},
    };
    for (const Case& c : cases) {
        const Finished run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_TRUE(StartsWith(run.err, "torvane: " + c.message)) << c.name << ": " << run.err;
    }
    RunOptions fromEnvironment;
    // No --port is given in this run: the name reaches the program through the run options and
    // must be reported like one from the command line.
    fromEnvironment.defaultPort = "COM999";
    const Finished named = Run({"get"}, fromEnvironment);
    EXPECT_EQ(named.status, 3) << named.err;
    EXPECT_TRUE(StartsWith(named.err, "torvane: cannot open COM999: no such port")) << named.err;
    // The trace is not cleared in this test, so the zero covers all the runs above.
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

TEST_F(CliTest, APortMapDirectoryOthersCanChangeIsNotUsedAndPortsSaysWhy)
{
    StartLine({Servo(1, 115200)});
    const std::filesystem::path shared = File("shared");
    // The mode of a new directory is cut by the umask, so the chmod after it sets 0777 outright
    // and lets other users write there.
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    // The link leads to a working device, so a refusal can come only from the directory it lies
    // in.
    std::filesystem::create_symlink(Line().DevicePath(), shared / "COM77");
    // Calls RunTorvane directly because Run would append the fixture's own --dir after this one.
    const Finished ports = RunTorvane({"ports", "--dir", shared.string()});
    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_TRUE(StartsWith(ports.err, "torvane: warning: ")) << ports.err;
    EXPECT_NE(ports.err.find(shared.string()), std::string::npos) << ports.err;
    // The warning alone is not enough: the name from that directory must not be offered as a port
    // either.
    EXPECT_EQ(ports.out.find("COM77"), std::string::npos) << ports.out;

    const Finished get = RunTorvane({"get", "--dir", shared.string(), "--port", "COM77"});
    EXPECT_EQ(get.status, 3) << get.err;
    EXPECT_TRUE(StartsWith(get.err, "torvane: cannot open COM77: no such port")) << get.err;
    // Giving the link's full path skips the lookup by name, so the directory has to be judged on
    // this way in as well.
    const std::string throughShared = (shared / "COM77").string();
    const Finished path = RunTorvane({"get", "--port", throughShared});
    EXPECT_EQ(path.status, 3) << path.err;
    EXPECT_TRUE(StartsWith(path.err, "torvane: cannot open " + throughShared + ": ")) << path.err;
    EXPECT_NE(path.err.find(shared.string() + " can be changed by other users"), std::string::npos) << path.err;
    // Joining a group would not help here, so the remedy for a plain permission failure must not
    // appear.
    EXPECT_EQ(path.err.find("dialout"), std::string::npos) << path.err;
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

TEST_F(CliTest, APortTheUserMayNotOpenNamesTheDialoutGroup)
{
    // Only root can switch to another user id; elsewhere the test is skipped, not failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    StartLine({Servo(1, 115200)});
    RunOptions nobody;
    nobody.asUser = 65534;
    const Finished run = RunTorvane({"get", "--port", Line().DevicePath()}, nobody);
    // Status 126 is taken to mean that the switch of user did not work, so the run says nothing
    // about the port and the test stops here.
    ASSERT_NE(run.status, 126) << "cannot act as uid 65534";
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err, "torvane: cannot open " + Line().DevicePath() +
                               ": permission denied — is the user in the dialout group?\n");
}

TEST_F(CliTest, WithoutAPortNamedTheOnlyPortIsUsedOrTheChoiceIsAsked)
{
    StartLine({Servo(1, 115200)});
    // The machine may have real ports beside the virtual one, so the test surveys them with the
    // same directory the program gets and then expects one of two outcomes.
    const auto ports = servo::SurveyPorts(PortDirectory());
    const Finished run = Run({"id", "--timeout", "200"});
    if (ports.size() == 1) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "servo 1 at 115200 bit/s on " + Line().PortName() + ": ID 1\n");
        return;
    }
    // With more than one port the program must ask for a choice and not probe them: the frame
    // count below stays at zero.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(StartsWith(run.err, "torvane: several ports (")) << run.err;
    EXPECT_NE(run.err.find(Line().PortName()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("): choose one with --port"), std::string::npos) << run.err;
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

TEST_F(CliTest, SeveralPortsAndNoneNamedIsThePortsFailureNamingThem)
{
    StartLine({Servo(1, 115200)});
    sim::LineOptions second;
    // Both lines register in one directory, so the program finds at least two ports whatever the
    // machine has. `other` must stay alive until the run is over.
    second.portMapDirectory = PortDirectory();
    const sim::ServoLine other(second);
    const Finished run = Run({"id", "--timeout", "200"});
    EXPECT_EQ(run.status, 3) << run.err;
    for (const std::string& name : {Line().PortName(), other.PortName()})
        EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("): choose one with --port"), std::string::npos) << run.err;
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

TEST_F(CliTest, AmongSeveralPortsEachSaysWhetherItCanBeOpenedAndOneThatCanIsSuggested)
{
    // As COM1 and COM2 the links stand for any real ports of those numbers.
    sim::LineOptions options;
    options.portMapDirectory = PortDirectory();
    options.portName = "COM1";
    // This test uses two local lines and never calls StartLine, so Line() and the frame counters,
    // which need the fixture's line, cannot be used here.
    const sim::ServoLine held(options);
    options.portName = "COM2";
    const sim::ServoLine free(options);
    servo::PosixPort holder;
    ASSERT_TRUE(holder.Open("COM1", 115200, PortDirectory()).ok());
    const Finished run = Run({"id", "--timeout", "200"});
    EXPECT_EQ(run.status, 3) << run.err;
    // The expected text stops after COM2's state, which leaves room for real ports listed behind
    // it.
    EXPECT_TRUE(StartsWith(run.err, "torvane: several ports (COM1: busy — held by " + OwnCommand() + " (pid " +
                                            std::to_string(::getpid()) + "); COM2: can be opened"))
            << run.err;
    // COM1 comes first but is held, so the suggestion must be COM2, the one that can be opened.
    EXPECT_NE(run.err.find("): choose one with --port, e.g. --port COM2\n"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace torvane::cli::testing
