// How long a transaction takes against the virtual servo with its wire-time
// model on, compared with the wire time of the same exchange measured in the
// same run's model: (echo + answer characters) x 12 bit times + the servo's
// answer delay. Goal: within 1 ms of the wire time or 1.3x of it, whichever is
// larger. A block read must take one receive time-out plus wire time, no more.
// Prints figures only; never fails on time.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "comm/CommX.h"
#include "comm/platform/PortDirectory.h"
#include "protocol/CommXPort.h"
#include "protocol/RateTable.h"
#include "protocol/ServoProtocol.h"
#include "sim/ServoLine.h"

namespace {

using namespace torvane;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kServoId = 1;
constexpr int kRuns = 40;
constexpr std::chrono::microseconds kAnswerDelay{200};

// Gives the protocol fixed answers in place of the ID and rate boxes. The ID box index is the
// servo ID plus one, so ID 1 is index 2, and captions are dropped.
class FixedHost : public protocol::ServoHost {
public:
    explicit FixedHost(int rateIndex) : rateIndex_(rateIndex) {}
    int IdBoxIndex() const override { return kServoId + 1; }
    int RateBoxIndex() const override { return rateIndex_; }
    void SetCaption(const std::string&) override {}

private:
    int rateIndex_;
};

// replyLength counts the echo and the answer together. A character is 12 bits long: a start bit,
// eight data bits, the even parity bit and the two stop bits set in RunAtRate. Five characters at
// 115200 bit/s take 0.52 ms, and with the 0.2 ms answer delay 0.72 ms.
double WireMillis(int replyLength, int bitsPerSecond)
{
    return replyLength * 12 * 1000.0 / bitsPerSecond + Millis(kAnswerDelay).count();
}

// One failed operation ends the program, so no median mixes in the time of a failure. The 40
// sorted samples give the one at index 20, and a single run gives its only sample. runs must be at
// least 1.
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
    // The two limits cross at a wire time of 3.33 ms. Below it the extra millisecond is larger:
    // 0.72 ms allows 1.72 ms. Above it the factor is: 62 characters at 115200 bit/s take 6.66 ms,
    // which allows 8.66 ms.
    const double allowed = std::max(wire + 1.0, wire * 1.3);
    std::printf("%-22s %8d bit/s  %9.3f ms  wire %8.3f ms  ratio %5.2f  %s\n", name, bitsPerSecond, measured,
                wire, measured / wire, measured <= allowed ? "within goal" : "OVER GOAL");
}

// Answers every frame at once with its echo and a fixed answer, so the time
// left is the protocol's own work per transaction.
class InstantPort : public protocol::ServoPort {
public:
    void SetBitRate(int) override {}
    void PurgeReceive() override {}
    // Replaces the previous line, so nothing is left over from the call before. A frame of 3 bytes
    // leaves 63 to read: its echo, then 60 bytes of value 1.
    void WriteString(const std::string& bytes) override { line_ = bytes + std::string(60, '\x01'); }
    int Read(char* buffer, int count) override
    {
        // Capped at the bytes present, so the copy cannot run past the line. Reading takes nothing
        // away: a second Read before the next write starts at the echo again.
        const int n = std::min(count, static_cast<int>(line_.size()));
        std::copy_n(line_.data(), n, buffer);
        return n;
    }

private:
    std::string line_;
};

void RunWithoutWire()
{
    InstantPort port;
    FixedHost host(0);
    protocol::ServoProtocol servo(port, host, [](std::chrono::milliseconds) {});
    // The clock is read once around all the calls and the total divided by their number, so its
    // own cost does not drown the very short time of one call.
    constexpr int kCalls = 100000;
    std::string reply;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        // Declared inside the loop, so each call starts from 7500 whatever an earlier call did to
        // its argument.
        int position = 7500;
        if (!servo.SendPosition(position)) {
            std::exit(1);
        }
    }
    std::printf("protocol's own work per SendPosition (no port): %.3f us\n",
                std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCalls);
}

void RunAtRate(int rateIndex, const std::filesystem::path& directory)
{
    // This one row sets the servo's rate code and the port's bit rate, and its index is what the
    // host reports. All three must name the same rate, or the servo and the port would talk at
    // different speeds.
    const protocol::LineRate rate = protocol::kRateTable[static_cast<std::size_t>(rateIndex)];
    sim::LineOptions options;
    options.portMapDirectory = directory;
    options.answerDelay = kAnswerDelay;
    options.servos = {sim::ServoConfig{}};
    options.servos[0].id = kServoId;
    options.servos[0].rateCode = rate.rateCode;
    // The line has to exist before the port is set up, because the port number is taken from its
    // name.
    sim::ServoLine line(options);

    comm::TCommX comm;
    comm.SetPortMapDirectory(directory);
    comm.SetPortNo(*comm::platform::PortNumberOfName(line.PortName()));
    comm.SetBitRate(rate.bitsPerSecond);
    comm.SetParityBit(comm::cpbEven);
    comm.SetStopBit(comm::csb2);
    comm.SetFlowCtrl(comm::cfcNone);
    // The reference for the block read below contains these same 1000 ms; change both together.
    comm.SetTimeOutReceive(1000);
    comm.OpenPort();
    protocol::CommXPort port(comm);
    FixedHost host(rateIndex);
    protocol::ServoProtocol servo(port, host, [](std::chrono::milliseconds) {});

    std::string reply;
    Report("ReadServoId", rate.bitsPerSecond, MedianMillis([&] { return servo.ReadServoId(reply); }, kRuns),
           WireMillis(5, rate.bitsPerSecond));
    Report("SendPosition", rate.bitsPerSecond, MedianMillis([&] {
               // A new variable for each run, so every timed call sends the same target.
               int position = 7500;
               return servo.SendPosition(position);
           }, kRuns),
           WireMillis(6, rate.bitsPerSecond));

    std::string block;
    // Run once, as it sits through a whole receive time-out. It also fills block, which the write
    // below sends back, so the read must come first; a failed read would already have ended the
    // program.
    const double readMillis = MedianMillis([&] { return servo.ReadParameterBlock(block); }, 1);
    // At 115200 bit/s this is 1000 + 6.66 ms: the time-out, then 62 characters and the answer
    // delay.
    const double readWire = 1000.0 + WireMillis(62, rate.bitsPerSecond);
    Report("ReadParameterBlock", rate.bitsPerSecond, readMillis, readWire);

    Report("WriteParameterBlock", rate.bitsPerSecond, MedianMillis([&] {
               // Each run writes from a fresh copy, so block stays as it was read.
               std::string copy = block;
               return servo.WriteParameterBlock(copy);
           }, kRuns),
           WireMillis(62, rate.bitsPerSecond));
    comm.ClosePort();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // mkdtemp replaces the six X characters in place, so the string must be writable. After the
    // call it holds the real path, which the runs and the removal at the end use.
    std::string pattern = (std::filesystem::temp_directory_path() / "torvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("median of %d runs (the block read: one run; its reference is one receive time-out + the wire "
                "time of its second read)\n", kRuns);
    // Comes first and needs no port or simulator; it shows how little of the figures that follow
    // is the protocol's own work.
    RunWithoutWire();
    // These are positions in the rate table, not rates; each gets its own simulator and port, one
    // after the other in the same directory.
    for (int rateIndex : {0, 2}) {
        RunAtRate(rateIndex, pattern);
    }
    std::filesystem::remove_all(pattern);
    return 0;
}
