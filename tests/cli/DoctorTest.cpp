// torvane doctor end to end: one verdict a line as text or JSON, the line's
// echo and servos checked with reads only, and status 1 when a check found a
// problem.
#include "CliTest.h"
#include "SilentLine.h"

namespace torvane::cli::testing {
namespace {

// These tests run torvane doctor as a process and read its findings, one a line, either as text
// that starts with the verdict or as JSON objects. Findings that are ok or only warnings give
// status 0, a problem gives status 1, and an option the command does not take gives status 2. Some
// tests start virtual servos on the fixture's line; the others use a silent line or a port that
// does not exist, and then nothing that needs the fixture's line may be called.
TEST_F(CliTest, DoctorChecksTheVirtualServosLineWithReadsOnly)
{
    // One servo at each of the three rates. The last argument turns the wire delay on, so the
    // round trips that doctor measures include time on the wire.
    StartLine({Servo(3, 115200), Servo(17, 625000), Servo(30, 1250000)}, true);
    const Finished json = Run({"doctor", "--port", Line().PortName(), "--json"});
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    std::vector<int> echoRates;
    bool scanned = false;
    for (const nlohmann::json& finding : JsonLines(json.out)) {
        for (const char* key : {"check", "verdict", "found", "fix", "port"})
            EXPECT_TRUE(finding.contains(key)) << finding.dump();
        // Warnings are let through, because the machine running the test may give cause for some.
        EXPECT_NE(finding["verdict"], "problem") << finding.dump();
        if (finding["check"] == "echo") {
            echoRates.push_back(finding["rate"]);
            EXPECT_EQ(finding["verdict"], "ok") << finding.dump();
            EXPECT_TRUE(finding["round_trip_median_ms"].is_number()) << finding.dump();
            EXPECT_TRUE(finding["round_trip_worst_ms"].is_number()) << finding.dump();
        }
        if (finding["check"] == "scan") {
            scanned = true;
            EXPECT_TRUE(finding["scan_seconds"].is_number()) << finding.dump();
        }
    }
    // Compares order as well as content: one echo finding for each rate, from the slowest up.
    EXPECT_EQ(echoRates, (std::vector<int>{115200, 625000, 1250000})) << json.out;
    EXPECT_TRUE(scanned) << json.out;
    // The top three bits of a frame's first byte give its kind. If the 4-byte ID frames and the
    // 2-byte parameter reads add up to the whole trace, no block write of 60 bytes and no position
    // frame went out.
    EXPECT_EQ(FramesHeard(servo::kIdBase, 4) + FramesHeard(servo::kParameterReadBase, 2), FramesHeardAtAll())
            << "ID reads and the scan's reads of the live stretch, nothing else";

    const Finished text = Run({"doctor", "--port", Line().PortName()});
    EXPECT_EQ(text.status, 0) << text.err;
    for (const std::string& line : Lines(text.out))
        EXPECT_TRUE(line.rfind("ok ", 0) == 0 || line.rfind("warning ", 0) == 0) << line;
}

TEST_F(CliTest, DoctorListsTwoServosWhoseIdReadAnswersMergeNeverTheirAnd)
{
    StartLine({Servo(3, 115200), Servo(30, 115200)});
    const Finished text = Run({"doctor", "--port", Line().PortName()});
    EXPECT_EQ(text.status, 0) << text.err;
    // Answers that overlap on the line can merge into the AND of their bits: 3 is 00011 and 30 is
    // 11110, which gives 00010, or ID 2, a servo that does not exist.
    EXPECT_EQ(text.out.find("ID 2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("ok       servos: 2 servos answer: 3 @ 115200, 30 @ 115200\n"), std::string::npos)
            << text.out;

    const Finished json = Run({"doctor", "--port", Line().PortName(), "--json"});
    // Stays null if no finding has the check "servos", and the comparison below then fails.
    nlohmann::json servos;
    for (const nlohmann::json& finding : JsonLines(json.out))
        if (finding["check"] == "servos")
            servos = finding["servos"];
    EXPECT_EQ(servos, nlohmann::json::parse(R"([{"id": 3, "rate": 115200}, {"id": 30, "rate": 115200}])")) << json.out;
}

// A port-map directory others may write is a warning; named by its device,
// the port is checked without it.
TEST_F(CliTest, DoctorEndsWithStatus0OnWarningsAlone)
{
    StartLine({Servo(1, 115200)});
    // Done after StartLine, since the directory must exist before its mode can be changed.
    std::filesystem::permissions(PortDirectory(), std::filesystem::perms(0777));
    const Finished run = Run({"doctor", "--port", Line().DevicePath()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("warning  port_map: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("problem "), std::string::npos) << run.out;
}

TEST_F(CliTest, DoctorEndsWithStatus1WhenNoEchoComesBack)
{
    const servo::testing::SilentLine line;
    const Finished run = Run({"doctor", "--port", line.Device()});
    // No servo line is started here; the port opens but returns nothing, which doctor must count
    // as a problem.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("problem  echo: no echo came back: the adapter's TX and RX must both be on the servo "
                           "line (half-duplex), and the line needs power"),
              std::string::npos)
            << run.out;
}

TEST_F(CliTest, DoctorNamesAPortThatIsNotThereAsAProblem)
{
    const Finished run = Run({"doctor", "--port", "COM77", "--json"});
    // Other commands end with status 3 for a missing port. Doctor reports it as a finding, so the
    // status is 1 and the reason is on stdout.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    bool named = false;
    for (const nlohmann::json& finding : JsonLines(run.out))
        named = named || (finding["check"] == "port" && finding["verdict"] == "problem" && finding["port"] == "COM77");
    EXPECT_TRUE(named) << run.out;
}

TEST_F(CliTest, DoctorWritesValidJsonForAPortNameThatIsNotUtf8)
{
    // The byte 0xff occurs nowhere in valid UTF-8, so copying the name into the output unchanged
    // would make the JSON invalid.
    const Finished run = Run({"doctor", "--port", "COM\xff", "--json"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // JsonLines parses each line and throws on a malformed one, so this call also checks that the
    // output is valid.
    EXPECT_FALSE(JsonLines(run.out).empty());
}

TEST_F(CliTest, DoctorsHelpListsItsChecksAndExitStatuses)
{
    const Finished help = RunTorvane({"doctor", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"Usage: torvane doctor", "group", "lost_adapter", "port_busy", "port_map", "latency",
                             "echo", "scan", "Exit status: 0 no problem found"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
    EXPECT_NE(RunTorvane({"--help"}).out.find("torvane doctor"), std::string::npos);
    // Doctor has no --id option, so this counts as wrong input and not as a problem found.
    EXPECT_EQ(RunTorvane({"doctor", "--id", "3"}).status, 2);
}

}  // namespace
}  // namespace torvane::cli::testing
