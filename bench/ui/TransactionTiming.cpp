// How long a transaction of the window takes (the servo core's commands through
// the window's transaction gate and port over the serial component) against the
// virtual servo with its wire-time model on, compared with the wire time of the
// same exchange measured in the same run's model: (echo + answer characters) x
// 12 bit times + the servo's answer delay. Goal: within 1 ms of the wire time
// or 1.3x of it, whichever is larger. A block read must take one receive
// time-out plus wire time, no more. Prints figures only; never fails on time.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "TemporaryDirectory.h"
#include "comm/CommX.h"
#include "platform/PortDirectory.h"
#include "servo/Commands.h"
#include "servo/RateTable.h"
#include "servo/session/ServoSession.h"
#include "sim/ServoLine.h"
#include "ui/line/TransactionGate.h"

namespace {

using namespace torvane;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using session::ServoSession;

constexpr int kServoId = 1;
// Even, so MedianMillis returns index 20, the upper of the two middle times.
constexpr int kRuns = 40;
// Given to the simulated servo and added in WireMillis; both must use the same value or the
// comparison shifts.
constexpr std::chrono::microseconds kAnswerDelay{200};

// `replyLength` counts echo and answer together. A character is 12 bits: start, eight data, even
// parity, two stop. Five characters at 115200 bit/s take 5 x 12 x 1000 / 115200 = 0.521 ms, plus
// 0.2 ms delay, 0.721 ms in all.
double WireMillis(int replyLength, int bitsPerSecond)
{
    return replyLength * 12 * 1000.0 / bitsPerSecond + Millis(kAnswerDelay).count();
}

// Needs at least one run, as the middle element is read without a check. A failed operation ends
// the program with status 1, so no failed exchange enters the median.
double MedianMillis(const std::function<bool()>& operation, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!operation()) {
            std::fprintf(stderr, "operation failed\n");
            std::exit(1);
        }
        times.push_back(Millis(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* name, int bitsPerSecond, double measured, double wire)
{
    // The fixed 1 ms decides up to a wire time of about 3.33 ms, the factor beyond it. For 0.721
    // ms the limit is 1.721 ms, not 0.937 ms.
    const double allowed = std::max(wire + 1.0, wire * 1.3);
    std::printf("%-22s %8d bit/s  %9.3f ms  wire %8.3f ms  ratio %5.2f  %s\n", name, bitsPerSecond, measured, wire,
                measured / wire, measured <= allowed ? "within goal" : "OVER GOAL");
}

// Answers every frame at once with its echo and a fixed answer, so the time
// left is the session's own work per transaction.
class InstantPort : public servo::Port {
public:
    bool IsOpen() const override { return true; }
    servo::PortResult SetBitRate(int bitsPerSecond) override
    {
        bitRate_ = bitsPerSecond;
        return {};
    }
    int BitRate() const override { return bitRate_; }
    // Leaves the buffer alone; the next Write replaces it anyway.
    servo::PortResult DiscardInput() override { return {}; }
    servo::PortResult Write(std::span<const std::uint8_t> bytes, servo::TimePoint) override
    {
        // Overwrites whatever the last transaction left unread, so surplus filler never piles up.
        // A 3-byte frame leaves 63 bytes to read: its echo, then 60 filler bytes.
        line_.assign(bytes.begin(), bytes.end());
        line_.resize(line_.size() + 60, 0x01);
        return {servo::Status::Ok, 0, bytes.size()};
    }
    servo::PortResult ReadSome(std::span<std::uint8_t> into, servo::TimePoint) override
    {
        // Hands over what fits and keeps the rest for the next call. With nothing left it returns
        // Ok and 0 bytes at once, without waiting for the deadline.
        const std::size_t n = std::min(into.size(), line_.size());
        std::copy_n(line_.begin(), n, into.begin());
        line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(n));
        return {servo::Status::Ok, 0, n};
    }
    std::optional<std::chrono::microseconds> Latency() const override { return std::nullopt; }

private:
    int bitRate_ = 115200;
    std::vector<std::uint8_t> line_;
};

void RunWithoutWire()
{
    InstantPort port;
    // The callback ignores the duration it gets, so a pause requested through it costs no time.
    // The gate in RunAtRate gets the same kind.
    ServoSession session(port, servo::LineRules::Window(), [](std::chrono::milliseconds) {});
    constexpr int kCalls = 100000;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        if (!session.Move({kServoId, 115200}, 7500).ok()) {
            std::exit(1);
        }
    }
    // A plain mean over all calls, not a median: 100 ms in total would print as 1.000 us.
    std::printf("session's own work per Move (no port): %.3f us\n",
                std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCalls);
}

void RunAtRate(int rateIndex, const std::filesystem::path& directory)
{
    // `rateIndex` is a row of the table and is not range-checked. The servo gets the row's code
    // and the port its bit rate, which keeps both ends at the same speed.
    const servo::LineRate rate = servo::kRateTable[static_cast<std::size_t>(rateIndex)];
    sim::LineOptions options;
    options.portMapDirectory = directory;
    options.answerDelay = kAnswerDelay;
    options.servos = {sim::ServoConfig{}};
    options.servos[0].id = kServoId;
    options.servos[0].rateCode = rate.rateCode;
    sim::ServoLine line(options);

    comm::TCommX comm;
    comm.SetPortMapDirectory(directory);
    comm.SetPortNo(*platform::PortNumberOfName(line.PortName()));
    comm.SetBitRate(rate.bitsPerSecond);
    // Even parity and two stop bits are what make the 12 bits per character in WireMillis; change
    // them together.
    comm.SetParityBit(comm::cpbEven);
    comm.SetStopBit(comm::csb2);
    comm.SetFlowCtrl(comm::cfcNone);
    // The same 1000 ms stands in `readWire` below, so the two must change together.
    comm.SetTimeOutReceive(1000);
    comm.OpenPort();
    ui::TransactionGate gate(comm, {}, [](std::chrono::milliseconds) {});

    Report("ReadServoId", rate.bitsPerSecond,
           MedianMillis([&] { return gate.Run([](ServoSession& s) { return servo::ReadServoId(s.Line()); }).ok(); },
                        kRuns),
           WireMillis(5, rate.bitsPerSecond));
    Report("SendPosition", rate.bitsPerSecond,
           MedianMillis(
                   [&] {
                       return gate.Run([](ServoSession& s) { return servo::SendPosition(s.Line(), kServoId, 7500); })
                               .ok();
                   },
                   kRuns),
           WireMillis(6, rate.bitsPerSecond));

    // Filled by the read and then written back unchanged, so the read has to come first. A failed
    // read exits inside MedianMillis and never reaches the write.
    servo::ParameterBlock block;
    const double readMillis = MedianMillis(
            [&] {
                const auto read =
                        gate.Run([](ServoSession& s) { return servo::ReadParameterBlock(s.Line(), kServoId); });
                block = read.value;
                return read.ok();
            },
            1);
    // One full receive time-out plus 62 characters: at 115200 bit/s, 1000 + 6.458 + 0.2 = 1006.658
    // ms.
    const double readWire = 1000.0 + WireMillis(62, rate.bitsPerSecond);
    Report("ReadParameterBlock", rate.bitsPerSecond, readMillis, readWire);

    Report("WriteParameterBlock", rate.bitsPerSecond,
           MedianMillis(
                   [&] {
                       // This command yields a bare status, hence the comparison with Ok where the
                       // others call ok().
                       return gate.Run([&](ServoSession& s) {
                           return servo::WriteParameterBlock(s.Line(), kServoId, block);
                       }) == servo::Status::Ok;
                   },
                   kRuns),
           WireMillis(62, rate.bitsPerSecond));
    comm.ClosePort();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return torvane::bench::RunWithTemporaryDirectory("window timing", [](const std::filesystem::path& directory) {
        std::printf("median of %d runs (the block read: one run; its reference is one receive time-out + the wire "
                    "time of its second read)\n",
                    kRuns);
        RunWithoutWire();
        // Each call builds its own servo line and port and destroys them on return, so the rates
        // can share one directory.
        for (int rateIndex : {0, 2})
            RunAtRate(rateIndex, directory);
    });
}
