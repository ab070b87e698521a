// The torvane-sim program as a user runs it: its start line, its exit codes,
// its trace and a clean end on signals.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PortDirectory.h"

#include "RawHost.h"
#include "SimProcess.h"
#include "TempFolder.h"

namespace torvane::sim {
namespace {

using namespace std::chrono_literals;
using test::LinkOf;
using test::SimProcess;

// The four-byte ID read. A host on the line gets its own bytes back before the answer, so the
// tests below ask for 5 bytes: these four and one answer byte.
const Bytes kIdRead{0xE0, 0x00, 0x00, 0x00};

// symlink_status looks at the link itself. Plain exists() would follow it and call a link whose
// terminal is gone absent, which would hide a link left behind.
bool Exists(const std::filesystem::path& path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

TEST(SimProgram, ServesItsPortUntilASignalEndsItAndRemovesTheLink)
{
    // Both signals have to end the program the same way. Each turn has its own folder and process,
    // so nothing left by the first can help the second pass.
    for (int signal : {SIGTERM, SIGINT}) {
        ::torvane::test::TempFolder dir;
        SimProcess sim({"--dir", dir.Path().string(), "--id", "4", "--rate", "625000", "--no-wire-delay", "--trace"});
        // "torvane-sim: COMn -> /dev/pts/N"
        const std::string start = sim.ReadLine();
        const std::string prefix = "torvane-sim: COM", arrow = " -> /dev/pts/";
        const auto at = start.find(arrow);
        ASSERT_TRUE(start.rfind(prefix, 0) == 0 && at != std::string::npos) << start;
        // The prefix ends in "COM", so stepping back 3 keeps those letters in the name. For COM7
        // the arrow is at 17 and the prefix is 16 long: substr(13, 4) gives "COM7".
        const std::string name = start.substr(prefix.size() - 3, at - prefix.size() + 3);
        const auto link = dir.Path() / name;
        // at + 4 skips " -> " and leaves the terminal's path, which must be exactly what the link
        // holds.
        EXPECT_EQ(std::filesystem::read_symlink(link), start.substr(at + 4));
        {
            // The answer byte is 0xE0 with the ID in its low bits, so --id 4 gives 0xE4. The block
            // closes the host's end before the signal is sent.
            test::RawHost host(link, 625000);
            EXPECT_EQ(host.Transact({0xE0, 0x00, 0x00, 0x00}, 5), (Bytes{0xE0, 0x00, 0x00, 0x00, 0xE4}));
        }
        EXPECT_NE(sim.ReadLine().find("[0xE0 0x00 0x00 0x00]  ID read"), std::string::npos);
        EXPECT_NE(sim.ReadLine().find("[0xE4]  answer to ID read"), std::string::npos);
        sim.Signal(signal);
        // Status 0 shows that the program caught the signal and ended by itself. A process killed
        // by a signal shows as 128 plus its number, as the SIGKILL test below expects.
        EXPECT_EQ(sim.Wait(), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
}

TEST(SimProgram, TellsWhyItCannotStart)
{
    ::torvane::test::TempFolder dir;
    // This servo holds COM5 for the whole test. Its start line is awaited before the cases run, as
    // the name may not be taken until then.
    SimProcess first({"--dir", dir.Path().string(), "--port", "COM5"});
    ASSERT_NE(first.ReadLine(), "");
    // A plain file, used below as a parent folder: no directory can be created under it, even by
    // root.
    const auto file = dir.Path() / "file";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    const auto open = dir.Path() / "open";
    std::filesystem::create_directory(open);
    // The mode is set by chmod because the umask would take bits away from a mode given at
    // creation, and the messages below quote 0777.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 3 stands for a port or folder that cannot be had, 2 for arguments that are wrong in
    // themselves. The number 4295082496 is 2^32 + 115200: cut to 32 bits it would pass as the
    // valid rate 115200, so it must be refused at full width. Other values sit just past a limit,
    // such as 33 servos or ID 32.
    std::vector<Case> cases = {
            {{"--dir", dir.Path().string(), "--port", "COM5"}, 3, "the port name COM5 is taken"},
            {{"--dir", (file / "ports").string()}, 3, "cannot create the port-map directory"},
            {{"--dir", open.string()},
             3,
             "the port-map directory " + open.string() + " is not safe to use: " + open.string() +
                     " can be written by other users (mode 0777)"},
            {{"--dir", (open / "ports").string()}, 3, open.string() + " can be changed by other users (mode 0777)"},
            {{"--factory", "0"}, 2, "--factory 0: use N[:ID[:RATE]], N 1..32"},
            {{"--factory", "33"}, 2, "--factory 33"},
            {{"--factory", "2:32"}, 2, "--factory 2:32"},
            {{"--factory", "2:1:9600"}, 2, "--factory 2:1:9600"},
            {{"--factory", "2:1:115200:slave"}, 2, "--factory 2:1:115200:slave"},
            {{"--factory"}, 2, "--factory needs a value"},
            {{"--rate", "4295082496"}, 2, "--rate 4295082496"},
            {{"--servo", "2:4295082496"}, 2, "--servo 2:4295082496"},
            {{"--rate", "9600"}, 2, "--rate 9600"},
            {{"--id", "32"}, 2, "--id 32"},
            {{"--fault", "smoke"}, 2, "unknown fault"},
            {{"--silent-after", "1"}, 2, "--silent-after 1: use ID:FRAMES"},
            {{"--servo", "2", "--silent-after", "3:5"}, 2, "no servo has ID 3"},
            {{"--drop-answers", "1"}, 2, "--drop-answers 1: one answer in N is lost"},
            {{"--port"}, 2, "--port needs a value"},
            {{"--bogus"}, 2, "unknown argument --bogus"},
    };
    if (::geteuid() == 0) {  // only root can give a folder to another user
        const auto others = dir.Path() / "others";
        std::filesystem::create_directory(others);
        ASSERT_EQ(::chown(others.c_str(), 4242, 4242), 0);
        cases.push_back({{"--dir", others.string()}, 3, others.string() + " belongs to uid 4242"});
    }
    for (const auto& c : cases) {
        SimProcess sim(c.args);
        EXPECT_EQ(sim.Wait(), c.status) << c.says;
        // The expected text may stand anywhere in the errors, so a case can give just the part
        // that matters to it.
        EXPECT_NE(sim.ReadAllErrors().find(c.says), std::string::npos) << c.says;
    }
    SimProcess help({"--help"});
    EXPECT_EQ(help.ReadLine(), "Usage: torvane-sim [options]");
    EXPECT_EQ(help.Wait(), 0);
}

TEST(SimProgram, AReaderThatGoesAwayNeitherEndsTheServoNorLeavesItsLink)
{
    ::torvane::test::TempFolder dir;
    SimProcess sim({"--dir", dir.Path().string(), "--no-wire-delay", "--trace"});
    const auto link = LinkOf(sim, dir.Path());
    // The output is closed only after LinkOf has read the start line from it. From here on a trace
    // line meets a pipe without a reader, which by default kills the writer with SIGPIPE.
    sim.CloseOutput();
    {
        test::RawHost host(link);
        EXPECT_EQ(host.Transact(kIdRead, 5).size(), 5u);  // its trace meets the closed pipe
        EXPECT_NE(sim.ReadErrorLine().find("the reader of standard output is gone"), std::string::npos);
        EXPECT_EQ(host.Transact(kIdRead, 5).size(), 5u) << "the servo serves on";
    }
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_FALSE(Exists(link));
    // The lock file beside the link has to go too, or the name would still look held.
    EXPECT_FALSE(Exists(dir.Path() / (link.filename().string() + ".lock")));
}

// Floods the line with ID reads, so the trace has far more lines than a pipe
// holds, and returns once the servo has answered a stretch read sent last.
void FloodWithFrames(const std::filesystem::path& link)
{
    test::RawHost host(link);
    Bytes frames;
    for (int i = 0; i < 5000; ++i)
        frames.insert(frames.end(), kIdRead.begin(), kIdRead.end());
    // The stretch read goes last because its answer differs from those to the ID reads. Once it is
    // seen, the servo has worked through all 5000 frames before it.
    frames.insert(frames.end(), {0xA1, 0x01});
    try {
        host.Flood(frames);
        // The pattern is the read's own two bytes followed by the answer 0xA1 0x01 60, where 60 is
        // the stretch of a servo with default settings.
        EXPECT_TRUE(host.CollectUntil({0xA1, 0x01, 0xA1, 0x01, 60}, 5000ms));
    } catch (const std::runtime_error& stuck) {
        // The exception becomes a test failure here, so the calling test still goes on to its own
        // checks.
        ADD_FAILURE() << "the servo stopped reading its line: " << stuck.what();
    }
}

TEST(SimProgram, ASignalEndsItWhileNobodyReadsItsTrace)
{
    ::torvane::test::TempFolder dir;
    SimProcess sim({"--dir", dir.Path().string(), "--no-wire-delay", "--trace"});
    const auto link = LinkOf(sim, dir.Path());
    FloodWithFrames(link);
    sim.Signal(SIGTERM);
    // Nothing has read the trace since the start line, so the pipe is still full when the signal
    // comes. A program that blocks in a write, or insists on emptying its trace first, would run
    // into this time limit.
    EXPECT_EQ(sim.Wait(10000ms), 0) << "a full pipe held up the end";
    EXPECT_FALSE(Exists(link));
}

TEST(SimProgram, ATraceItsReaderCannotKeepUpWithSaysHowManyLinesItDropped)
{
    ::torvane::test::TempFolder dir;
    SimProcess sim({"--dir", dir.Path().string(), "--no-wire-delay", "--trace"});
    const auto link = LinkOf(sim, dir.Path());
    FloodWithFrames(link);
    std::size_t kept = 0;
    // An empty line means that nothing came for 500 ms, which is taken as the end of what the
    // trace kept.
    while (!sim.ReadLine(500ms).empty())
        ++kept;
    // A frame gives two trace lines, the command and its answer, so 5001 frames would give 10002
    // if none were lost.
    EXPECT_LT(kept, 2u * 5001u) << "nothing was dropped";
    // With the pipe empty again, one more exchange gives the trace something new to write after
    // the gap.
    test::RawHost(link).Transact(kIdRead, 5);
    // On a slow machine lines of the flood may still be on their way: the note
    // comes after them, where the gap is.
    std::string line = sim.ReadLine();
    while (!line.empty() && line.find(" lines dropped here: the reader did not keep up") == std::string::npos)
        line = sim.ReadLine();
    ASSERT_FALSE(line.empty()) << "no note of the lines dropped";
    EXPECT_NE(sim.ReadLine().find("ID read"), std::string::npos) << "the trace goes on after the gap";
}

TEST(SimProgram, AFloodOfStrayBytesNeitherGrowsItNorDelaysItsAnswers)
{
#ifdef TORVANE_SANITIZED
    GTEST_SKIP() << "a sanitizer's own memory would hide the servo's";
#endif
    ::torvane::test::TempFolder dir;
    SimProcess sim({"--dir", dir.Path().string()});
    const auto link = LinkOf(sim, dir.Path());
    test::RawHost host(link);
    // 4 MiB of zero bytes, none of which begins a command. A servo that stored them while waiting
    // for a frame would grow with the flood, and one that worked through them slowly would miss
    // the 5 s for the answer.
    host.Flood(Bytes(4 << 20, 0x00));
    EXPECT_EQ(host.Transact(kIdRead, 5, 5000ms).size(), 5u);
    EXPECT_LT(sim.PeakMemoryKiB(), 64 * 1024);
}

TEST(SimProgram, ALinkLeftByAKilledServoIsNeverListedAndTheNextServoRemovesIt)
{
    ::torvane::test::TempFolder dir;
    std::filesystem::path link;
    {
        SimProcess killed({"--dir", dir.Path().string(), "--port", "COM9"});
        link = LinkOf(killed, dir.Path());
        killed.Signal(SIGKILL);
        // SIGKILL cannot be caught, so the program has no chance to clean up. The asserts below
        // make sure that link and lock really stayed, or the rest would prove nothing.
        EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    }
    const auto lock = dir.Path() / "COM9.lock";
    ASSERT_TRUE(Exists(link));
    ASSERT_TRUE(Exists(lock));
    for (const auto& port : platform::ListSerialPorts(dir.Path()))
        EXPECT_NE(port.devicePath, link.string());

    // The next servo takes another name, COM12, so COM9 has to go as a leftover and not because
    // its name is used again. The start line is awaited so that the clean-up is done before the
    // checks.
    SimProcess next({"--dir", dir.Path().string(), "--port", "COM12"});
    ASSERT_NE(next.ReadLine(), "");
    EXPECT_FALSE(Exists(link));
    EXPECT_FALSE(Exists(lock));
}

}  // namespace
}  // namespace torvane::sim
