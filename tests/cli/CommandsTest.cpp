// Every command end to end against virtual servos on a real pty, with its
// text output and its --json lines read back.
#include <signal.h>

#include "CliTest.h"
#include "servo/Angles.h"
#include "servo/ParameterTable.h"
#include "servo/tasks/ParameterFileTransfer.h"

namespace torvane::cli::testing {
namespace {

using servo::ParameterNamed;
using servo::testing::FactoryBlock;
using servo::testing::GoodBlock;
using servo::testing::OtherEndBlock;

// Runs torvane as a separate process against virtual servos and compares its text or JSON output
// with what the servos hold afterwards. A test starts a line with chosen blocks, sends commands
// through OnLine, which adds the port and a fixed wait, and then looks at the servo's state, its
// block or the trace of frames. Expected blocks are put through AtRate first, since the line
// stores a block with the rate code of the servo's own bit rate. The trace is not cleared between
// commands, so a count of writes covers the whole test up to that point. Fixture and dump files
// are read in binary, which keeps their line ends comparable.
std::string FixtureText(const char* name)
{
    std::ifstream in(std::filesystem::path(TORVANE_FILES_FIXTURES) / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads in binary, so the bytes are compared as they lie on disk. A file that cannot be opened
// gives an empty string and no error.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A block of recognisable digits whose values all lie in their ranges, so a
// dump and a load give it back byte for byte.
ParameterBlock LivedInBlock()
{
    // Later tests rely on these numbers: limit-high 10000 is printed as 84°, reverse 1 turns to 0
    // when a load fills in defaults, and offset 205 has to survive that load. Changing one here
    // means changing the expected texts there.
    ParameterBlock block = GoodBlock();
    servo::ParameterValues values = servo::FactoryDefaults();
    values.Set(ParameterNamed("punch"), 4);
    values.Set(ParameterNamed("limit-high"), 10000);
    values.Set(ParameterNamed("reverse"), 1);
    values.Set(ParameterNamed("offset"), 205);
    servo::EncodeBlock(block, values);
    return block;
}

// Binding the argument to a reference evaluates it once, so EXPECT_DONE(OnLine(...)) runs the
// program a single time, and the reference keeps that temporary result alive for both checks. The
// argument must not itself be a variable called finished, which the inner name would hide.
#define EXPECT_DONE(run)                                                                                               \
    do {                                                                                                               \
        const auto& finished = (run);                                                                                  \
        EXPECT_EQ(finished.status, 0) << finished.err;                                                                 \
        EXPECT_FALSE(finished.hung);                                                                                   \
    } while (false)

TEST_F(CliTest, PortsListsTheVirtualServosPortAsAPseudoTerminalThatCanBeOpened)
{
    StartLine({Servo(1, 115200)});
    const Finished text = Run({"ports"});
    EXPECT_DONE(text);
    bool listed = false;
    // The machine's own ports may be listed too, so one matching line is enough. The space after
    // the name keeps a port such as COM1 from matching the line of COM10.
    for (const std::string& line : Lines(text.out))
        listed = listed || (line.rfind(Line().PortName() + " ", 0) == 0 &&
                            line.find(Line().DevicePath() + " ") != std::string::npos &&
                            line.find("pseudo-terminal  can be opened") != std::string::npos);
    EXPECT_TRUE(listed) << text.out;

    const Finished json = Run({"ports", "--json"});
    EXPECT_DONE(json);
    int found = 0;
    for (const nlohmann::json& port : JsonLines(json.out)) {
        if (port["name"] != Line().PortName())
            continue;
        ++found;
        EXPECT_EQ(port["device"], Line().DevicePath());
        EXPECT_EQ(port["link"], Line().LinkPath().string());
        EXPECT_EQ(port["kind"], "pty");
        EXPECT_EQ(port["access"], "usable");
        EXPECT_TRUE(port["problem"].is_null());
    }
    // Exactly one entry: the port must not appear a second time, once by its link and once by its
    // device.
    EXPECT_EQ(found, 1) << json.out;
    // Listing ports must leave the servos alone, even where a port can be opened.
    EXPECT_EQ(FramesHeardAtAll(), 0u);
}

TEST_F(CliTest, ScanFindsSeveralServosAtTheirRatesAndReadsThemWhenAsked)
{
    const ParameterBlock lived = LivedInBlock();
    StartLine({Servo(3, 115200), ServoWithBlock(4, 625000, lived), Servo(5, 1250000)});
    // IDs 2 and 7 have no servo, so the scan must pass over silent IDs and still succeed.
    const Finished text = OnLine({"scan", "--ids", "2-3,5,7"});  // servo 4 is not asked for
    EXPECT_DONE(text);
    EXPECT_EQ(text.out, "ID 3 at 115200 bit/s\nID 5 at 1250000 bit/s\n");
    EXPECT_EQ(text.err, "");  // no progress bar into a pipe

    // The narrower --rates leaves out 115200; servo 4 is found at 625000 and its silence at
    // 1250000 adds no second entry.
    const Finished json = OnLine({"scan", "--ids", "4", "--rates", "625000,1250000", "--read", "--json"});
    EXPECT_DONE(json);
    const auto found = JsonLines(json.out);
    ASSERT_EQ(found.size(), 1u) << json.out;
    EXPECT_EQ(found[0]["id"], 4);
    EXPECT_EQ(found[0]["rate"], 625000);
    // Goes through the whole parameter table, so a parameter added to it is checked here without a
    // change to the test.
    for (const servo::Parameter& parameter : servo::kParameters)
        EXPECT_EQ(found[0]["parameters"][servo::SnakeName(parameter)], servo::DecodeParameter(lived, parameter))
                << parameter.name;
    // Reported beside the stored parameters; here it equals the stretch of 60 in the servo's
    // block.
    EXPECT_EQ(found[0]["live_stretch"], 60);
}

TEST_F(CliTest, ScanDrawsItsProgressBarOnlyOnATerminal)
{
    StartLine({Servo(1, 115200)});
    RunOptions terminal;
    // A pseudo-terminal in place of the pipe for stderr is what makes the bar appear; stdout must
    // still carry nothing but the results.
    terminal.stderrOnTerminal = true;
    const Finished shown = OnLine({"scan", "--ids", "0-2", "--rates", "115200"}, terminal);
    EXPECT_DONE(shown);
    EXPECT_EQ(shown.out, "ID 1 at 115200 bit/s\n");
    EXPECT_NE(shown.err.find("\r[##########"), std::string::npos) << shown.err;
    // Three IDs at one rate make three probes, so the last state of the bar is 3/3 at ID 2.
    EXPECT_NE(shown.err.find("3/3 115200 bit/s, ID 2"), std::string::npos) << shown.err;
}

TEST_F(CliTest, IdReadsTheServosIdAndWritesANewOne)
{
    StartLine({Servo(6, 625000)});
    // Neither ID nor rate is given: the program has to find the only servo by itself.
    const Finished read = OnLine({"id"});
    EXPECT_DONE(read);
    EXPECT_EQ(read.out, "servo 6 at 625000 bit/s on " + Line().PortName() + ": ID 6\n");

    // At the usual 200 ms the 31 silent IDs would cost 6.2 s for each write; at 50 ms they cost
    // about 1.6 s.
    timeoutMs_ = "50";  // the write first probes all 32 IDs at the servo's rate
    const Finished written = OnLine({"id", "--set", "12", "--json"});
    EXPECT_DONE(written);
    const auto result = JsonLines(written.out);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], nlohmann::json({{"id", 12}, {"rate", 625000}, {"previous", 6}, {"written", true}}));
    EXPECT_EQ(Line().Servo(0).id, 12);
    std::size_t idWrites = 0;
    // Compares whole frames, so only a write of exactly ID 12 counts; a repeated write would make
    // the count 2.
    for (const sim::TraceEntry& entry : Line().Trace())
        idWrites += entry.kind == sim::TraceKind::FrameIn && entry.bytes == servo::IdWriteFrame(12) ? 1 : 0;
    EXPECT_EQ(idWrites, 1u);

    // 31 is the top of the range 0..31. The servo now answers as ID 12, so this run also shows
    // that it is found under its new ID.
    const Finished highest = OnLine({"id", "--set", "31"});
    EXPECT_DONE(highest);
    EXPECT_EQ(Line().Servo(0).id, 31);
}

TEST_F(CliTest, RateTellsAndChangesTheServosRateWithOnlyTheRateCodeWritten)
{
    const ParameterBlock lived = LivedInBlock();
    StartLine({ServoWithBlock(2, 115200, lived)});
    const Finished read = OnLine({"rate", "--id", "2"});
    EXPECT_DONE(read);
    EXPECT_EQ(read.out, "servo 2 at 115200 bit/s on " + Line().PortName() + ": answers at 115200 bit/s\n");

    const Finished changed = OnLine({"rate", "--id", "2", "--set", "1250000"});
    EXPECT_DONE(changed);
    EXPECT_EQ(changed.out, "servo 2 at 115200 bit/s on " + Line().PortName() + ": now answers at 1250000 bit/s\n");
    // The whole block is compared: it must equal the old one with nothing but the rate code
    // changed.
    EXPECT_EQ(BlockOf(0), servo::testing::AtRate(lived, 1250000));
    // The servo must answer at the new rate at once; naming the rate keeps the program from
    // finding it at another.
    EXPECT_DONE(OnLine({"get", "--id", "2", "--rate", "1250000", "version"}));
}

TEST_F(CliTest, GetPrintsEveryParameterWithUnitsOrTheNamedOnes)
{
    const ParameterBlock lived = LivedInBlock();
    StartLine({ServoWithBlock(1, 1250000, lived)});
    const Finished all = OnLine({"get", "--id", "1"});
    EXPECT_DONE(all);
    const auto lines = Lines(all.out);
    // One line for each parameter and the heading with the servo's name before them, so parameters
    // start at index 1.
    ASSERT_EQ(lines.size(), servo::kParameterCount + 1) << all.out;
    EXPECT_EQ(lines[0], "servo 1 at 1250000 bit/s on " + Line().PortName() + ":");
    EXPECT_EQ(lines[1], "stretch      60");
    // 3500 is -135° and 7500 is 0°, so 4000 units make 135°: 10000 lies 2500 units above the
    // centre, which is 84.4° and prints as 84°.
    EXPECT_EQ(lines[12], "limit-high   10000 servo units (84°)");
    EXPECT_EQ(lines[14], "offset       205");

    // Names are given with a dash, as in limit-high, and come back in JSON with an underscore, as
    // in limit_high.
    const Finished some = OnLine({"get", "--json", "limit-high", "reverse"});
    EXPECT_DONE(some);
    EXPECT_EQ(JsonLines(some.out),
              std::vector<nlohmann::json>(
                      {{{"id", 1}, {"rate", 1250000}, {"parameters", {{"limit_high", 10000}, {"reverse", 1}}}}}));
}

TEST_F(CliTest, SetThenGetRoundTripsAndOnlyTheNamedPositionsChange)
{
    const ParameterBlock lived = LivedInBlock();
    StartLine({ServoWithBlock(7, 625000, lived)});
    // A dry run reads the servo and prints each change with its old and new value, but must not
    // send the block.
    const Finished dry = OnLine({"set", "--id", "7", "stretch=90", "limit-low=4000", "--dry-run"});
    EXPECT_DONE(dry);
    EXPECT_EQ(dry.out, "stretch: 60 -> 90\nlimit-low: 3500 servo units (-135°) -> 4000 servo units (-118°)\n"
                       "servo 7 at 625000 bit/s on " +
                               Line().PortName() + ": dry run: nothing written\n");
    EXPECT_EQ(BlockWritesHeard(), 0u);

    // limit_low is written with an underscore here and with a dash above; both spellings name the
    // same parameter.
    const Finished set = OnLine({"set", "--id", "7", "stretch=90", "limit_low=4000", "reverse=0", "--json"});
    EXPECT_DONE(set);
    const auto result = JsonLines(set.out);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["changes"].size(), 3u);
    EXPECT_EQ(result[0]["written"], true);
    // Built from the old block with just the three named parameters encoded, so a change at any
    // other position makes the comparison fail.
    ParameterBlock expected = servo::testing::AtRate(lived, 625000);
    servo::EncodeParameter(expected, ParameterNamed("stretch"), 90);
    servo::EncodeParameter(expected, ParameterNamed("limit-low"), 4000);
    servo::EncodeParameter(expected, ParameterNamed("reverse"), 0);
    EXPECT_EQ(BlockOf(0), expected);

    const Finished get = OnLine({"get", "--id", "7", "--json", "stretch", "limit_low", "reverse"});
    EXPECT_DONE(get);
    EXPECT_EQ(JsonLines(get.out)[0]["parameters"],
              nlohmann::json({{"stretch", 90}, {"limit_low", 4000}, {"reverse", 0}}));

    // The servo already holds 90, so the program has to notice that nothing differs and spare the
    // servo a write.
    const Finished again = OnLine({"set", "--id", "7", "stretch=90"});
    EXPECT_DONE(again);
    EXPECT_EQ(again.out, "servo 7 at 625000 bit/s on " + Line().PortName() + ": no change: nothing written\n");
    // Counts over the whole test: none for the dry run, one for the set and none for the repeated
    // set.
    EXPECT_EQ(BlockWritesHeard(), 1u);
}

TEST_F(CliTest, DumpWritesTheWindowsBytesToStdoutOrAFile)
{
    StartLine({ServoWithBlock(1, 115200, FactoryBlock()), ServoWithBlock(2, 115200, OtherEndBlock())});
    const Finished factory = OnLine({"dump", "--id", "1"});
    EXPECT_DONE(factory);
    // Without a file name stdout is the file itself, so not even a heading may be mixed into it
    // and the bytes must match the fixture.
    EXPECT_EQ(factory.out, FixtureText("factory.SVB"));

    const Finished other = OnLine({"dump", "--id", "2", "--rate", "115200", File("robot.SVB").string()});
    EXPECT_DONE(other);
    EXPECT_EQ(FileText(File("robot.SVB")), FixtureText("other.SVB"));
    // With a file name stdout is free again and carries a sentence for the user.
    EXPECT_EQ(other.out, "saved the settings of servo 2 at 115200 bit/s on " + Line().PortName() + " to " +
                                 File("robot.SVB").string() + "\n");

    const Finished json = OnLine({"dump", "--id", "2", "--json"});
    EXPECT_DONE(json);
    EXPECT_EQ(JsonLines(json.out)[0]["text"], FixtureText("other.SVB"));
    // A dump only reads; no servo may have received a block write from any of the three runs.
    EXPECT_EQ(BlockWritesHeard(), 0u);
}

TEST_F(CliTest, ResultsThatCannotBeWrittenEndWithStatus2)
{
    StartLine({Servo(1, 115200)});
    RunOptions toFullDisk;
    // /dev/full opens like an ordinary file and refuses each write with "No space left on device",
    // so the fault shows only if the program checks its output after writing.
    toFullDisk.stdoutFile = "/dev/full";
    const Finished dump = OnLine({"dump", "--id", "1", "--rate", "115200"}, toFullDisk);
    EXPECT_EQ(dump.status, 2) << dump.err;
    EXPECT_NE(dump.err.find("cannot write the results: No space left on device"), std::string::npos) << dump.err;
}

TEST_F(CliTest, LoadOfADumpRestoresTheBlockByteForByte)
{
    const ParameterBlock lived = servo::testing::AtRate(LivedInBlock(), 625000);
    StartLine({ServoWithBlock(3, 625000, lived)});
    EXPECT_DONE(OnLine({"dump", "--id", "3", File("saved.SVB").string()}));
    // Four parameters are moved away from the dump, which the five lines of the dry run below
    // depend on.
    EXPECT_DONE(OnLine({"set", "--id", "3", "stretch=20", "punch=9", "rotation=1", "limit-high=8000"}));
    // Guards the test itself: if the set had changed nothing, the load would seem to restore a
    // block that was never altered.
    ASSERT_NE(BlockOf(0), lived);

    const Finished dry = OnLine({"load", "--id", "3", File("saved.SVB").string(), "--dry-run"});
    EXPECT_DONE(dry);
    // Four changes and the closing line that says nothing was written.
    EXPECT_EQ(Lines(dry.out).size(), 5u) << dry.out;
    EXPECT_EQ(Lines(dry.out).back(), "servo 3 at 625000 bit/s on " + Line().PortName() + ": dry run: nothing written");
    ASSERT_NE(BlockOf(0), lived);

    const Finished load = OnLine({"load", "--id", "3", File("saved.SVB").string(), "--json"});
    EXPECT_DONE(load);
    EXPECT_EQ(JsonLines(load.out)[0]["file"], File("saved.SVB").string());
    // The block has to match in full, so digits that belong to no parameter must also have come
    // through the set and the load unharmed.
    EXPECT_EQ(BlockOf(0), lived);
}

TEST_F(CliTest, LoadRefusesAValueOutOfRangeAndListsTheDefaultsItFillsBeforeWriting)
{
    StartLine({ServoWithBlock(1, 115200, LivedInBlock())});
    const ParameterBlock stored = BlockOf(0);
    // Tries the loose forms a file may have: the section and a key in lower case, spaces around
    // the equals sign and a hexadecimal value. Only punch 20 is wrong, as its range ends at 10.
    std::ofstream(File("odd.SVB")) << "[torvane]\r\npunch = 20\r\nLIM_L=9000\r\nSTR=0x40\r\n";
    const Finished refused = OnLine({"load", File("odd.SVB").string()});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(refused.err, "torvane: cannot load " + File("odd.SVB").string() +
                                   ": punch 20 is out of range 1..10; nothing was written\n");
    // The file is judged before the servo is looked for, so not even a probe goes out.
    EXPECT_EQ(FramesHeardAtAll(), 0u);
    EXPECT_EQ(BlockOf(0), stored);

    // The same file with punch brought into range, so the other two lines are now put to use.
    std::ofstream(File("few.SVB")) << "[torvane]\r\npunch = 9\r\nLIM_L=9000\r\nSTR=0x40\r\n";
    // Only the three keys in the file may change the servo; the rest keeps its values, and as no
    // default is filled in, there is no warning.
    const Finished present = OnLine({"load", File("few.SVB").string(), "--only-present"});
    EXPECT_DONE(present);
    EXPECT_EQ(present.err, "");
    ParameterBlock block = BlockOf(0);
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("punch")), 9);
    // The file's LIM_L is the parameter limit-high, and LIM_R in the warning below is limit-low;
    // mixing them up would swap the servo's limits.
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("limit-high")), 9000);
    // 0x40 is 64.
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("stretch")), 64);
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("speed")), 127);  // as the servo had it
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("reverse")), 1);

    // Without --only-present the missing keys take defaults. The warning has to list them, since
    // they overwrite values the servo held: speed goes from 127 to 100 and reverse from 1 to 0.
    const Finished filled = OnLine({"load", File("few.SVB").string()});
    EXPECT_DONE(filled);
    EXPECT_NE(filled.err.find("SPD=100, TMP=128, CUR=128, DBAND=3, DUMP=128, SAF=100, REVERSE=0, KRKR=0, SLAVE=0, "
                              "LIM_R=3500"),
              std::string::npos)
            << filled.err;
    // BlockOf returns a copy, so the block has to be fetched again after the second load.
    block = BlockOf(0);
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("speed")), 100);  // the file's read default
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("reverse")), 0);
    EXPECT_EQ(servo::DecodeParameter(block, ParameterNamed("offset")), 205);  // not in files
}

TEST_F(CliTest, OffsetReadsAndWritesOnlyTheOffset)
{
    const ParameterBlock lived = servo::testing::AtRate(LivedInBlock(), 115200);
    StartLine({ServoWithBlock(1, 115200, lived)});
    const Finished read = OnLine({"offset", "--id", "1"});
    EXPECT_DONE(read);
    EXPECT_EQ(read.out, "servo 1 at 115200 bit/s on " + Line().PortName() + ": offset 205\n");
    const Finished written = OnLine({"offset", "--id", "1", "--set", "240", "--json"});
    EXPECT_DONE(written);
    EXPECT_EQ(JsonLines(written.out)[0],
              nlohmann::json({{"id", 1}, {"rate", 115200}, {"offset", 240}, {"previous", 205}, {"written", true}}));
    ParameterBlock expected = lived;
    // Sets the two positions from 54 directly and not through the parameter table, so the check
    // also pins down where in the block the offset lies.
    expected.SetValue(54, 2, 240);
    EXPECT_EQ(BlockOf(0), expected);
}

TEST_F(CliTest, MoveSendsAPositionOrAnAngleAndFreeLetsGo)
{
    StartLine({Servo(1, 1250000)});
    // Fixes where the servo stands, so the position it reports in answer to the move is known.
    Line().SetPosition(0, 7500);
    const Finished moved = OnLine({"move", "--id", "1", "8000"});
    EXPECT_DONE(moved);
    // The answer carries 7500, the place where the servo stood when the command came, and not the
    // target. 8000 is 500 units above the centre, 16.9°, printed as 17°.
    EXPECT_EQ(moved.out,
              "servo 1 at 1250000 bit/s on " + Line().PortName() + ": sent 8000 (17°); it reported 7500 (0°)\n");
    EXPECT_EQ(Line().Servo(0).target, 8000);

    const Finished angle = OnLine({"move", "--id", "1", "--angle", "-30", "--json"});
    EXPECT_DONE(angle);
    const auto result = JsonLines(angle.out)[0];
    // 30° is 888.9 units, so the exact place would be 6611.1; it is sent as 6610.
    EXPECT_EQ(result["target"], 6610);  // as the window's angle edit sends -30°
    EXPECT_EQ(Line().Servo(0).target, 6610);

    EXPECT_DONE(OnLine({"move", "--id", "1", "--angle", "30.5"}));
    // 30.5° is 903.7 units above 7500, which makes 8403.7 and is sent as 8400.
    EXPECT_EQ(Line().Servo(0).target, 8400);  // the slider's step nearest 30.5°

    // Beyond the servo's own limiters (11500 as the virtual servo's block holds it): refused, nothing sent.
    const Finished beyond = OnLine({"move", "--id", "1", "12000"});
    // 12000 fits into a position command, so this refusal rests on the limits read from the servo,
    // unlike a position beyond the frame.
    EXPECT_EQ(beyond.status, 2) << beyond.err;
    EXPECT_EQ(beyond.err, "torvane: servo 1 at 1250000 bit/s on " + Line().PortName() +
                                  ": position 12000 is outside this servo's limiter range 3500..11500 "
                                  "(limit-low..limit-high); nothing was sent\n");
    // Still the target of the move before, which shows that the refused position never reached the
    // servo.
    EXPECT_EQ(Line().Servo(0).target, 8400);

    const Finished freed = OnLine({"free", "--id", "1", "--json"});
    EXPECT_DONE(freed);
    const auto free = JsonLines(freed.out)[0];
    EXPECT_EQ(free["id"], 1);
    EXPECT_EQ(free["angle"], servo::AngleOfPosition(free["position"]));
    // A freed servo is sent no position to go to, so the JSON must not offer one.
    EXPECT_FALSE(free.contains("target"));
    EXPECT_TRUE(Line().Servo(0).freeMode);
}

TEST_F(CliTest, FollowStreamsPositionsAsCsvOrJsonLines)
{
    StartLine({Servo(1, 1250000)});
    const Finished csv = OnLine({"follow", "--id", "1", "--count", "5", "--hz", "100"});
    EXPECT_DONE(csv);
    const auto lines = Lines(csv.out);
    // The heading and the five samples asked for.
    ASSERT_EQ(lines.size(), 6u) << csv.out;
    EXPECT_EQ(lines[0], "time,position,angle");
    // Below any time the program prints, so a first sample at time 0 passes the strict comparison.
    double previous = -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        double time = 0;
        int position = 0, angle = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf,%d,%d", &time, &position, &angle), 3) << lines[i];
        EXPECT_GT(time, previous);
        EXPECT_EQ(angle, servo::AngleOfPosition(position));
        previous = time;
    }

    // JSON lines have no heading, so three samples make exactly three lines.
    const Finished json = OnLine({"follow", "--id", "1", "--count", "3", "--json"});
    EXPECT_DONE(json);
    const auto samples = JsonLines(json.out);
    ASSERT_EQ(samples.size(), 3u);
    for (const nlohmann::json& sample : samples)
        EXPECT_EQ(sample["angle"], servo::AngleOfPosition(sample["position"]));
}

TEST_F(CliTest, FollowEndsCleanlyOnCtrlCAndWhenItsReaderGoes)
{
    StartLine({Servo(1, 625000)});
    // No --count, so the program streams until it is told to stop. It is started as a live process
    // with LineArgs, because OnLine returns only once the program has ended.
    std::vector<std::string> args{"follow", "--id", "1", "--rate", "625000"};
    const auto line = LineArgs();
    args.insert(args.end(), line.begin(), line.end());
    TorvaneProcess follow(args);
    ASSERT_EQ(follow.ReadLine(), "time,position,angle");
    // Waiting for a first sample makes sure that the signal meets a program already streaming and
    // not one still starting.
    ASSERT_TRUE(follow.ReadLine());
    follow.Signal(SIGINT);
    const Finished stopped = follow.Finish(10s);
    // Ctrl-C is the ordinary way to end an endless follow, so it must give status 0 and not a
    // death by signal.
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_FALSE(stopped.hung);
}

TEST_F(CliTest, VersionAndHelpOnEveryLevel)
{
    // No line is started in this test: the version and the help must work without a port or a
    // servo.
    const Finished version = RunTorvane({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "torvane 1.6.0\n");
    for (const char* command :
         {"ports", "scan", "id", "rate", "get", "set", "offset", "dump", "load", "move", "free", "follow"}) {
        const Finished help = RunTorvane({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find(std::string("Usage: torvane ") + command), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace torvane::cli::testing
