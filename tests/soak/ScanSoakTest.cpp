// 200 scans of a three-servo line, as the command line scans it (the servo
// core's fast style over its POSIX port, every wait derived from the line),
// against the in-process virtual servo with its wire-time model: every scan
// finds exactly the three servos, none missed and none made up, however
// busy the machine is. Prints the time the scans took; never fails on time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "SoakSupport.h"
#include "servo/PosixPort.h"
#include "servo/RateTable.h"
#include "servo/session/LineScan.h"
#include "sim/ServoLine.h"

namespace torvane::soak {
namespace {

constexpr int kScans = 200;

sim::ServoConfig ServoAt(int id, int bitRate)
{
    sim::ServoConfig servo;
    servo.id = id;
    servo.rateCode = *servo::RateCodeOf(bitRate);
    return servo;
}

std::string Listed(const session::ScanReport& report)
{
    std::string text;
    for (const session::FoundServo& found : report.found)
        text += " " + std::to_string(found.id) + "@" + std::to_string(found.bitRate);
    for (const session::BadProbe& bad : report.badProbes)
        text += " bad:" + std::to_string(bad.id) + "@" + std::to_string(bad.bitRate);
    return text;
}

TEST(ScanSoak, EveryScanFindsTheThreeServosNoneMissedNoneMadeUp)
{
    TempFolder directory;
    sim::LineOptions options;
    options.portMapDirectory = directory.Path();
    options.servos = {ServoAt(3, 115200), ServoAt(17, 625000), ServoAt(30, 1250000)};
    sim::ServoLine line(options);

    const std::vector<session::FoundServo> expected{
            {3, 115200, 60, std::nullopt, std::nullopt},
            {17, 625000, 60, std::nullopt, std::nullopt},
            {30, 1250000, 60, std::nullopt, std::nullopt},
    };
    int wrong = 0;
    std::size_t lateAnswers = 0;
    std::chrono::steady_clock::duration took{};
    for (int scan = 0; scan < kScans; ++scan) {
        // A command line process of its own each time: nothing learnt before.
        servo::PosixPort port;
        const servo::PosixPort::OpenResult opened = port.Open(line.PortName(), 115200, directory.Path());
        ASSERT_TRUE(opened.ok()) << opened.message;
        session::ServoSession session(port, servo::LineRules::Fast());
        const auto start = std::chrono::steady_clock::now();
        const session::ScanReport report = session::ScanLine(session, session::ScanRequest{});
        took += std::chrono::steady_clock::now() - start;
        lateAnswers += session.Line().LateAnswers();
        if (report.status != servo::Status::Ok || report.found != expected || !report.badProbes.empty()) {
            ++wrong;
            ADD_FAILURE() << "scan " << scan << ": " << servo::Describe(report.status) << ";" << Listed(report);
        }
    }
    EXPECT_EQ(wrong, 0);
    std::printf("%d scans of 96 probes: %.1f s in all, %.0f ms a scan on average; %zu answers came late and were "
                "asked again\n",
                kScans, std::chrono::duration<double>(took).count(),
                std::chrono::duration<double, std::milli>(took).count() / kScans, lateAnswers);
}

}  // namespace
}  // namespace torvane::soak
