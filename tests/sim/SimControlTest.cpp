// torvane-sim --control: servos plugged into the line and pulled off it, and
// a hand turning a free shaft, driven through standard input while the line
// runs, with torvane or a plain host on the other end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RawHost.h"
#include "SimProcess.h"
#include "TempFolder.h"
#include "TorvaneProcess.h"

namespace torvane::sim {
namespace {

using namespace std::chrono_literals;
using test::LinkOf;
using test::SimProcess;

// Sends one control line and returns its answer.
std::string Control(SimProcess& sim, const std::string& line)
{
    // Send adds nothing to the text, so the newline that ends the command is put on here.
    sim.Send(line + "\n");
    // Waits up to 5 s and gives "" if nothing comes, so a missing answer shows as a failed
    // comparison and not as a hang. Use this only for lines that get an answer.
    return sim.ReadLine();
}

// Start has to run first in each test: it fills sim_ and link_, which Torvane, Scan and the tests
// themselves rely on.
class SimControl : public ::testing::Test {
protected:
    // Starts torvane-sim with --control and these servos; returns the
    // `count` servo lines it shows after the port's line.
    std::vector<std::string> Start(std::vector<std::string> servos, std::size_t count)
    {
        std::vector<std::string> args = {"--dir", dir_.Path().string(), "--no-wire-delay", "--control"};
        args.insert(args.end(), servos.begin(), servos.end());
        sim_ = std::make_unique<SimProcess>(args);
        // LinkOf reads the first output line, so it must run before the servo lines are read, and
        // it throws if that line is not the port's.
        link_ = LinkOf(*sim_, dir_.Path());
        std::vector<std::string> shown;
        // A line that times out is stored as "", so the loop still ends after `count` reads and
        // the caller's comparison shows the gap.
        while (shown.size() < count)
            shown.push_back(sim_->ReadLine());
        return shown;
    }

    // torvane on the line: IDs 0..4 at the two lower rates, so a scan is quick.
    cli::testing::Finished Torvane(std::vector<std::string> args) const
    {
        // The folder goes in --dir and only the link's file name in --port.
        args.insert(args.end(),
                    {"--dir", dir_.Path().string(), "--port", link_.filename().string(), "--timeout", "100"});
        return cli::testing::RunTorvane(args);
    }
    std::string Scan() const
    {
        const auto scan = Torvane({"scan", "--ids", "0-4", "--rates", "115200,625000"});
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        EXPECT_EQ(scan.status, 0) << scan.err;
        return scan.out;
    }

    ::torvane::test::TempFolder dir_;
    // Declared after dir_, so it is destroyed first: the child is killed and reaped before the
    // folder object goes.
    std::unique_ptr<SimProcess> sim_;
    std::filesystem::path link_;
};

TEST_F(SimControl, FactoryServosPluggedInOneAtATimeAreAllAScanSeesAndKeepTheirIdWhenPluggedInAgain)
{
    // A placed joint, and two servos fresh from the factory.
    EXPECT_EQ(Start({"--servo", "4:625000", "--factory", "2"}, 3),
              (std::vector<std::string>{"torvane-sim: servo 1: ID 4 at 625000 bit/s, plugged in",
                                        "torvane-sim: servo 2: ID 1 at 115200 bit/s, unplugged",
                                        "torvane-sim: servo 3: ID 1 at 115200 bit/s, unplugged"}));
    SimProcess& sim = *sim_;
    EXPECT_EQ(Scan(), "ID 4 at 625000 bit/s\n");

    EXPECT_EQ(Control(sim, "plug 2"), "torvane-sim: servo 2 plugged in: ID 1 at 115200 bit/s");
    EXPECT_EQ(Scan(), "ID 1 at 115200 bit/s\nID 4 at 625000 bit/s\n");
    const auto set = Torvane({"id", "--id", "1", "--rate", "115200", "--set", "2"});
    ASSERT_EQ(set.status, 0) << set.err;

    // The answer already shows ID 2, the one just set. With servo 2 off the line, servo 3 can come
    // on with the same factory ID 1 without the two sharing it.
    EXPECT_EQ(Control(sim, "unplug 2"), "torvane-sim: servo 2 unplugged: ID 2 at 115200 bit/s");
    EXPECT_EQ(Control(sim, "plug 3"), "torvane-sim: servo 3 plugged in: ID 1 at 115200 bit/s");
    EXPECT_EQ(Scan(), "ID 1 at 115200 bit/s\nID 4 at 625000 bit/s\n");
    // Servo 2 comes back with ID 2, not 1, so all three servos now have different IDs and the scan
    // can list each of them.
    EXPECT_EQ(Control(sim, "plug 2"), "torvane-sim: servo 2 plugged in: ID 2 at 115200 bit/s");
    EXPECT_EQ(Scan(), "ID 1 at 115200 bit/s\nID 2 at 115200 bit/s\nID 4 at 625000 bit/s\n");
}

TEST_F(SimControl, AFreeShaftFollowsAPathAndItsPositionAnswersReportIt)
{
    // Reads the single servo line and drops it; left unread, it would be taken for the answer to
    // the first control command.
    Start({}, 1);
    SimProcess& sim = *sim_;
    test::RawHost host(link_);
    const Bytes freeRequest{0x81, 0x00, 0x00};
    EXPECT_EQ(Control(sim, "path 1 0:6000"),
              "torvane-sim: refused \"path 1 0:6000\": servo 1 holds its shaft (ID 1 at 115200 bit/s): a hand turns "
              "a free shaft only; free it first");
    // From here the shaft is free, so the path refused above is accepted next. The same request
    // serves below to poll the position.
    ASSERT_EQ(host.Transact(freeRequest, 6).size(), 6u);
    EXPECT_EQ(Control(sim, "path 1 0:6000 300:9000 600:9000 900:5000"),
              "torvane-sim: servo 1 follows a path of 4 points, to 5000 at 900 ms");

    std::vector<int> seen;
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // 5000 lies below the path's start at 6000, so it is met only at the very end and can serve as
    // the stop mark. The 20 s limit ends the loop if it never comes.
    while ((seen.empty() || seen.back() != 5000) && std::chrono::steady_clock::now() < giveUp) {
        const Bytes answer = host.Transact(freeRequest, 6);
        ASSERT_EQ(answer.size(), 6u);
        // The position comes in two 7-bit halves, high one first: 39 and 8 give 39 * 128 + 8 =
        // 5000.
        seen.push_back(answer[4] * 128 + answer[5]);
    }
    ASSERT_EQ(seen.back(), 5000) << "the shaft never reached the path's end";
    // Along the path: up from 6000 to at most 9000, then down to 5000.
    const auto top = std::max_element(seen.begin(), seen.end());
    // Time passes between the path command and the first poll, so the first sample may already be
    // above 6000.
    EXPECT_GE(seen.front(), 6000);
    EXPECT_LE(*top, 9000);
    // max_element gives the first of equal maxima, so samples from the rest at 9000 between 300
    // and 600 ms fall in the second check, which allows equal neighbours.
    EXPECT_TRUE(std::is_sorted(seen.begin(), top + 1));
    EXPECT_TRUE(std::is_sorted(top, seen.end(), std::greater<int>()));
    // Compares the low half only, 5000 & 0x7F = 8.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(host.Transact(freeRequest, 6).back(), 5000 & 0x7F) << "the hand holds it at the end";

    host.Transact({0x81, 0x3A, 0x4C}, 6);  // the servo takes its shaft back
    EXPECT_NE(Control(sim, "path 1 0:6000").find("holds its shaft"), std::string::npos);
}

TEST_F(SimControl, AMalformedLineIsRefusedWithItsReasonAndChangesNothing)
{
    EXPECT_EQ(Start({"--id", "4", "--servo", "5:625000"}, 2),
              (std::vector<std::string>{"torvane-sim: servo 1: ID 4 at 115200 bit/s, plugged in",
                                        "torvane-sim: servo 2: ID 5 at 625000 bit/s, plugged in"}));
    SimProcess& sim = *sim_;
    // `says` is a part of the expected reason, so a case may give just its beginning.
    const struct {
        std::string line;
        std::string says;
    } cases[] = {
            {"plug", "plug needs a servo number: the servos are 1 to 2"},
            {"unplug", "unplug needs a servo number"},
            {"plug 0", "no servo 0: the servos are 1 to 2"},
            {"unplug 3", "no servo 3"},
            {"plug x", "no servo x"},
            {"plug 99999999999999999999999", "no servo 99999999999999999999999"},
            {"plug -1", "no servo -1"},
            {"unplug 2 1", "unplug takes one servo number"},
            {"jump 1", "unknown command jump: use plug K, unplug K or path K T:P ..."},
            {"PLUG 1", "unknown command PLUG"},
            {"plug\x01 1", "unknown command plug\\x01"},
            {"\xff\xfe \"", "refused \"\\xFF\\xFE \\x22\": unknown command \\xFF\\xFE"},
            {"path 2", "path needs at least one point T:P"},
            {"path 2 500", "point 500: use T:P, T from 0 to 3600000 ms, P from 0 to 16383"},
            {"path 2 500:", "point 500:: use T:P"},
            {"path 2 :9000", "point :9000: use T:P"},
            {"path 2 500:9000:1", "point 500:9000:1: use T:P"},
            {"path 2 -5:9000", "point -5:9000: use T:P"},
            {"path 2 0:16384", "point 0:16384: use T:P"},
            {"path 2 500:9000 100:8000", "point 2 (100:8000): its time must come after the point before"},
            {"path 2 0:7000", "servo 2 holds its shaft (ID 5 at 625000 bit/s)"},
            {std::string(5000, 'a'), "a control line has at most 4096 bytes"},
    };
    for (const auto& c : cases) {
        // Each case must give exactly one line, even the 5000-byte one; a second would be read as
        // the answer to the next command.
        const std::string answer = Control(sim, c.line);
        EXPECT_EQ(answer.rfind("torvane-sim: refused \"", 0), 0u) << answer;
        EXPECT_NE(answer.find(c.says), std::string::npos) << answer;
    }
    // Nothing changed; a carriage return before the newline and a blank line
    // are taken in their stride, and the control reads on after its input ends.
    EXPECT_EQ(Control(sim, "plug 1\r"), "torvane-sim: servo 1 was plugged in already: ID 4 at 115200 bit/s");
    // Sent without reading, as a blank line gets no answer; if it did, the next check would read
    // it instead of its own.
    sim.Send("\n");
    EXPECT_EQ(Control(sim, "unplug 2"), "torvane-sim: servo 2 unplugged: ID 5 at 625000 bit/s");
    // No newline here: closing the input is what ends this last command.
    sim.Send("unplug 1");
    sim.CloseInput();
    EXPECT_EQ(sim.ReadLine(), "torvane-sim: servo 1 unplugged: ID 4 at 115200 bit/s");
    // Asks for 5 bytes but expects 4 within 300 ms, as many as the request itself has.
    EXPECT_EQ(test::RawHost(link_).Transact({0xE0, 0x00, 0x00, 0x00}, 5, 300ms).size(), 4u)
            << "the line serves on, with both servos off it";
    sim.Signal(SIGTERM);
    // Wait gives 128 plus the signal number for a process killed by a signal, 143 for SIGTERM, so
    // 0 means the program ended by its own exit.
    EXPECT_EQ(sim.Wait(), 0);
}

}  // namespace
}  // namespace torvane::sim
