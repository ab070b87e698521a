// torvane::Diagnose, the doctor's checks as a library call: the machine's
// findings read under the system root given, the line's of a port named
// (echo at each rate, the servos a scan finds), each told as it is made, a
// port that is not there as a problem, and a stop before the line's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ApiFixture.h"

namespace torvane::test {
namespace {

// Runs the library's diagnosis against a simulated line and a made-up system root, and checks
// which findings come back and in what order. OfCheck picks the findings of one named check,
// keeping their order, and returns an empty list when that check was not made. The tests use that
// emptiness to show that a step was skipped, and assert on the size before they take the first
// entry.
std::vector<torvane::Finding> OfCheck(const torvane::Diagnosis& diagnosis, const std::string& check)
{
    std::vector<torvane::Finding> chosen;
    for (const torvane::Finding& finding : diagnosis.findings)
        if (finding.check == check)
            chosen.push_back(finding);
    return chosen;
}

TEST_F(Api, DiagnoseChecksTheMachineThenTheLineOfThePortNamedAndTellsEachFinding)
{
    Start({SimServo(3, k115200), SimServo(17, k625000)});
    std::vector<std::string> told;
    const torvane::Diagnosis diagnosis = torvane::Diagnose(
            {.port = sim_->PortName(), .portMapDirectory = PortMap(), .found = [&](const torvane::Finding& finding) {
                 told.push_back(finding.check);
             }});
    EXPECT_FALSE(diagnosis.stopped);
    EXPECT_FALSE(diagnosis.problem());
    std::vector<std::string> checks;
    for (const torvane::Finding& finding : diagnosis.findings) {
        checks.push_back(finding.check);
        EXPECT_NE(finding.verdict, torvane::Verdict::Problem) << finding.check << ": " << finding.found;
    }
    // told is filled by the callback during the run and checks from the returned list, so equality
    // covers both completeness and order.
    EXPECT_EQ(told, checks) << "each finding told as it is made, in order";
    EXPECT_EQ(checks.front(), "group") << "the machine's checks come first";

    std::vector<int> echoRates;
    for (const torvane::Finding& echo : OfCheck(diagnosis, "echo")) {
        // A finding without a rate becomes 0 and fails the comparison below instead of throwing
        // here.
        echoRates.push_back(echo.rate.value_or(0));
        EXPECT_EQ(echo.verdict, torvane::Verdict::Ok) << echo.found;
        // Both round-trip times are optionals, so this asks that they were measured, not how long
        // they took.
        EXPECT_TRUE(echo.roundTripMedianMs && echo.roundTripWorstMs) << echo.found;
    }
    EXPECT_EQ(echoRates, (std::vector<int>{115200, 625000, 1250000}));
    ASSERT_EQ(OfCheck(diagnosis, "scan").size(), 1u);
    EXPECT_TRUE(OfCheck(diagnosis, "scan").front().scanSeconds);
    ASSERT_EQ(OfCheck(diagnosis, "servos").size(), 1u);
    EXPECT_EQ(OfCheck(diagnosis, "servos").front().servos,
              (std::vector<torvane::ServoAddress>{{3, 115200}, {17, 625000}}));
    // Opening the same port again would fail if the diagnosis still held it after returning.
    EXPECT_NO_THROW(torvane::Line(sim_->PortName(), {.portMapDirectory = PortMap()})) << "the port is let go";
}

TEST_F(Api, DiagnoseNamesAPortThatIsNotThereAndStopsBeforeTheLineWhenAsked)
{
    Start({SimServo(1, k115200)});
    // The absent port comes back as a finding in the result, not as an exception, and the echo
    // check is then left out.
    const torvane::Diagnosis missing = torvane::Diagnose({.port = "COM77", .portMapDirectory = PortMap()});
    EXPECT_TRUE(missing.problem());
    const auto port = OfCheck(missing, "port");
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(port.front().port, "COM77");
    EXPECT_EQ(port.front().found, "COM77: no such port");
    EXPECT_TRUE(OfCheck(missing, "echo").empty());

    // stop answers true from the start, yet the group check is still made; only the checks on the
    // line are dropped.
    const torvane::Diagnosis stopped =
            torvane::Diagnose({.port = sim_->PortName(), .portMapDirectory = PortMap(), .stop = [] { return true; }});
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(OfCheck(stopped, "echo").empty());
    EXPECT_FALSE(OfCheck(stopped, "group").empty()) << "the machine's checks come before the stop";
    // Counted since Start, so neither the absent port's run nor the stopped one sent anything to
    // the servos.
    EXPECT_EQ(Frames(), 0u);
}

TEST_F(Api, DiagnoseReadsTheMachineUnderTheSystemRootGiven)
{
    const auto root = directory_.Path() / "machine";
    // Only the directory is made, without a status file, so the first run finds nothing to read
    // there.
    std::filesystem::create_directories(root / "proc" / "self");
    const torvane::Diagnosis unknown = torvane::Diagnose({.systemRoot = root, .portMapDirectory = PortMap()});
    ASSERT_FALSE(OfCheck(unknown, "group").empty());
    EXPECT_EQ(OfCheck(unknown, "group").front().found, "cannot tell who runs this (/proc/self/status unreadable)");

    // User ID 0 in all four Uid fields is root. The same root directory now gives a different
    // finding, so the file is read anew on each call.
    std::ofstream(root / "proc" / "self" / "status") << "Name:\ttest\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t\n";
    const torvane::Diagnosis asRoot = torvane::Diagnose({.systemRoot = root, .portMapDirectory = PortMap()});
    ASSERT_FALSE(OfCheck(asRoot, "group").empty());
    EXPECT_EQ(OfCheck(asRoot, "group").front().found, "running as root: every port may be opened");
}

}  // namespace

}  // namespace torvane::test
