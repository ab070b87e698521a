// The torvane program as a user runs it, timed as whole processes (start-up
// included) against torvane-sim with its wire-time model, in a process of its
// own. Each figure stands beside a reference measured in the same run: the
// window's rules for the scan and the block read (receive time-outs of
// 1000 ms), a bare termios loop on the same pty for the follow stream.
// Prints Markdown; never fails on time.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BareTermios.h"
#include "SimProcess.h"
#include "TemporaryDirectory.h"
#include "TorvaneRun.h"
#include "servo/Frames.h"
#include "servo/PosixPort.h"
#include "servo/session/ServoSession.h"

// Runs the torvane program as child processes against simulated servos and prints medians and
// verdicts as Markdown table rows. One report collects the wall times of repeated scan and get
// runs, then times a session on the window's rules inside this process for the reference column.
// The other takes the follow rate from the time stamps in the program's own CSV output and sets it
// beside a bare exchange loop on the same device, run afterwards. The simulators work in
// subdirectories of one temporary root, because the port is called COM9 in all of them. A missed
// goal changes the printed verdict and nothing else.
extern char** environ;

namespace {

using namespace torvane;
using bench::Ran;
using bench::RunTorvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kFastRate = 1250000;
constexpr int kRuns = 9;

// Sorts its own copy, so the caller's order stays. Needs at least one value. With nine runs it
// returns index 4, the true middle; an even count would give the upper of the two middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Wall time of `run` on the window's rules (1000 ms receive time-outs).
double WindowMs(const fs::path& directory, const std::function<bool(session::ServoSession&)>& run)
{
    servo::PosixPort port;
    if (const auto opened = port.Open("COM9", 115200, directory); !opened.ok())
        throw std::runtime_error(opened.message);
    session::ServoSession session(port, servo::LineRules::Window(), [](std::chrono::milliseconds) {});
    // The clock starts after the port is open, so the reference leaves out the opening that the
    // program's own figures include.
    const auto start = Clock::now();
    // A failed run still returns its time. The note goes to stdout before the table is printed, so
    // it stands above the table and does not break its rows.
    if (!run(session))
        std::printf("(the window's rules did not find the servo)\n");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* Verdict(bool met) { return met ? "met" : "**not met**"; }

void ReportScanAndGet(const fs::path& directory, const fs::path& referenceDirectory)
{
    const bench::SimProcess line(directory,
                                 {"--id", "3", "--rate", "115200", "--servo", "17:625000", "--servo", "30:1250000"});
    const std::vector<std::string> port{"--dir", directory.string(), "--port", "COM9"};
    std::vector<double> scans;
    // Keeps the lowest line count of the runs: one scan that prints two lines makes it 2, and the
    // goal then fails however fast the median is.
    std::size_t found = 3;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<std::string> args{"scan"};
        args.insert(args.end(), port.begin(), port.end());
        const Ran ran = RunTorvane(args);
        scans.push_back(ran.wallMs);
        found = std::min(found, LineCount(ran.out));
    }
    std::vector<double> gets, probedGets;
    bool allRead = true;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<std::string> args{"get", "--id", "30", "--rate", std::to_string(kFastRate)};
        args.insert(args.end(), port.begin(), port.end());
        const Ran ran = RunTorvane(args);
        gets.push_back(ran.wallMs);
        allRead = allRead && ran.status == 0;
        // Takes out "--rate" and its value, which sit at indices 3 and 4 after "get", "--id" and
        // "30". The indices depend on the order in which args is built above.
        args.erase(args.begin() + 3, args.begin() + 5);  // the rate probed: two silent rates first
        // Only the time is kept here; allRead speaks for the runs that were given the rate.
        probedGets.push_back(RunTorvane(args).wallMs);
    }

    // The reference servo is alone on a second line. It needs a directory of its own, since the
    // first simulator still holds COM9 in the other one.
    const bench::SimProcess single(referenceDirectory, {"--id", "30", "--rate", std::to_string(kFastRate)});
    const double windowDetection =
            WindowMs(referenceDirectory, [](session::ServoSession& session) { return session.Probe(115200).ok(); });
    const double windowRead = WindowMs(referenceDirectory, [](session::ServoSession& session) {
        return session.ReadBlock({30, kFastRate}).ok();
    });

    std::printf("Medians of %d runs of the program, start-up and port opening included.\n\n", kRuns);
    std::printf("| measure | torvane | reference (window's rules, same run) | goal |\n|---|---|---|---|\n");
    std::printf("| `torvane scan`: 32 IDs x 3 rates, servos 3 @ 115200, 17 @ 625000, 30 @ 1250000 (%zu of 3 "
                "found in every run) | %.0f ms | %.0f ms to find one servo at 1250000 bit/s | %s (< 1000 ms) |\n",
                found, Median(scans), windowDetection, Verdict(Median(scans) < 1000 && found == 3));
    std::printf("| `torvane get --id 30 --rate 1250000`: the whole block%s | %.1f ms | %.0f ms for the "
                "window's block read | %s (< 50 ms) |\n",
                allRead ? "" : " (some runs failed)", Median(gets), windowRead, Verdict(Median(gets) < 50 && allRead));
    std::printf("| `torvane get --id 30`: the rate probed first | %.1f ms | - | - |\n", Median(probedGets));
}

void ReportFollow(const fs::path& directory)
{
    const bench::SimProcess line(directory, {"--id", "1", "--rate", std::to_string(kFastRate)});
    constexpr int kCount = 2000;
    // 10000 Hz asks for a position every 100 us. With 12 bits a character and a 0.2 ms answer
    // delay, a 6-byte exchange takes about 258 us, so the exchange sets the pace and not the
    // requested period.
    const Ran ran = RunTorvane({"follow", "--dir", directory.string(), "--port", "COM9", "--id", "1", "--rate",
                                std::to_string(kFastRate), "--hz", "10000", "--count", std::to_string(kCount)});
    std::istringstream csv(ran.out);
    std::string row;
    std::getline(csv, row);  // the header
    double first = -1, last = 0;
    int rows = 0;
    while (std::getline(csv, row)) {
        const double time = std::stod(row.substr(0, row.find(',')));
        // -1 means no row seen yet; the first time stamp replaces it and then stays.
        first = first < 0 ? time : first;
        last = time;
        ++rows;
    }
    // Rows bound intervals, so n rows span n - 1 of them: 2000 rows over 0.5 s give 1999 / 0.5 =
    // 3998 a second. Fewer than two rows, or equal stamps, give 0 and so a missed goal.
    const double perSecond = rows > 1 && last > first ? (rows - 1) / (last - first) : 0;

    // Opened after the program has ended, so the two never compete for the same replies.
    const int fd = bench::BareOpen(line.Device(), kFastRate);
    const servo::Bytes frame = servo::PositionFrame(1, servo::kFreeRequest);
    int bare = 0;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(1))
        bare += bench::BareExchange(fd, frame, servo::kPositionReplyLength) ? 1 : 0;
    ::close(fd);
    // Divides by the time really elapsed, because the last exchange may end after the full second.
    const double barePerSecond = bare / std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("\n| measure | torvane | bare termios loop, same pty | torvane / bare | window's follow timer | "
                "goal |\n|---|---|---|---|---|---|\n");
    std::printf("| `torvane follow --hz 10000 --count %d` at 1250000 bit/s: positions a second (%d lines) | %.0f "
                "| %.0f | %.2f | 10 | %s (>= 200) |\n",
                kCount, rows, perSecond, barePerSecond, barePerSecond > 0 ? perSecond / barePerSecond : 0.0,
                Verdict(perSecond >= 200 && rows == kCount));
}

}  // namespace

int main()
{
    return torvane::bench::RunWithTemporaryDirectory("cli bench", [](const fs::path& root) {
        ReportScanAndGet(root / "line", root / "reference");
        ReportFollow(root / "follow");
    });
}
