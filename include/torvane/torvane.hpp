#pragma once
// Torvane for C++ programs: servos on a serial line, by the same concepts as
// the Python module.
//
//   torvane::Line line("COM9");                  // "" opens the only port there is
//   for (const torvane::FoundServo& s : line.Scan())
//       std::cout << s.id << ' ' << s.rate << '\n';
//   torvane::Servo servo = line.ServoAt(17, 625000);
//   servo.Set({{"stretch", 60}, {"punch", 2}});
//   int at = servo.MoveToAngle(30.0);
//
// Parameters go by the machine names of the parameter table ("stretch",
// "limit-high", also written "limit_high"). Every change of parameters is a
// read-modify-write behind the block's check-word guard, and values are
// checked against their ranges before anything is sent.
//
// Failures throw torvane::Error or one of its kinds (Error.hpp).
// Threads: a Line (and its Servo objects) may be used by several threads;
// one exchange runs at a time, the others wait their turn. A Servo keeps its
// line open while it lives, until Close().
//
// Plays, glides and follows send a command to each servo on every tick: a
// servo counts as silent only once it has missed five answers in a row (one
// lost answer is resent by the next tick anyway); then the call throws.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torvane/Error.hpp"
#include "torvane/Motion.hpp"

namespace torvane {

// The version of this library: "1.6.0".
const char* Version();

struct PortInfo {
    std::string name;  // the name to open it by: "COM9"
    std::string device;  // "/dev/ttyUSB0"; empty when it is missing
    std::string link;  // the port-map link it was found through, or empty
    std::string kind;  // "usb", "pty", "uart" or "other"
    std::string description;  // "USB adapter 0403:6001 ...", "pseudo-terminal", ...
    std::string access;  // "usable", "not-permitted", "busy", "missing" or "not-serial"
    std::string problem;  // why it cannot be opened, with the remedy; empty when it can
    std::string serialNumber;  // a USB adapter's, where it reports one
    std::string stableName;  // "/dev/serial/by-id/usb-...": opens the same adapter in any socket
    // The servo rates a built-in UART's clock can make; empty where no clock
    // is shown (a USB adapter's driver tells only when the port is opened).
    std::optional<std::vector<int>> rates{};
};

// The machine's serial ports, by ascending number, found without opening any.
// `portMapDirectory`: where the COM<n> links are; empty: the default one.
std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory = {});
// The same; `warning` tells why the port-map directory was not used (it
// exists, but another user could change it), or is left empty.
std::vector<PortInfo> Ports(const std::filesystem::path& portMapDirectory, std::string& warning);

struct LineOptions {
    // Where servos are looked for when a call gives no rate (115200, 625000 or
    // 1250000); empty: every rate.
    std::optional<int> rate{};
    // Replaces the waits derived from the wire time: 1 ms .. 60 s.
    std::optional<std::chrono::milliseconds> timeout{};
    // Where the COM<n> links are; empty: the default one.
    std::filesystem::path portMapDirectory{};
    // Asked between two frames of a scan, a search for a servo, a change of ID
    // or rate, a glide and a play (with PlayOptions::stop); true ends the call
    // there, nothing more sent: it throws torvane::Stopped (a play returns
    // stopped instead). Called on the thread of the call; empty: never.
    std::function<bool()> stop{};
};

struct ScanOptions {
    std::vector<int> ids{};  // 0..31; empty: every ID
    std::vector<int> rates{};  // empty: the line's rate, else every rate
    bool read = false;  // read each servo's parameters too (one more exchange each)
};

// Values by machine name.
using Parameters = std::map<std::string, int>;

// A block as read: every parameter, and whether its check words pass the
// guard (when they do not, it may be garbled: two servos with one ID?).
struct BlockValues {
    Parameters values;
    bool checkWordsPass = true;
};

struct FoundServo {
    int id = 0;
    int rate = 0;
    int stretch = 0;  // the live stretch the probe read
    std::optional<BlockValues> block;  // with ScanOptions::read
};

// What a scan found, in the order probed (by rate, then ID), and what it
// skipped or could not read: a rate the port cannot run, a probe answered badly.
struct ScanResult {
    std::vector<FoundServo> servos;
    std::vector<std::string> warnings;

    auto begin() const { return servos.begin(); }
    auto end() const { return servos.end(); }
    std::size_t size() const { return servos.size(); }
    bool empty() const { return servos.empty(); }
};

struct Change {
    int before;
    int after;
    bool operator==(const Change&) const = default;
};

// {name: {before, after}} of every parameter a write changes (or would change).
using Changes = std::map<std::string, Change>;

struct SetOptions {
    bool dryRun = false;  // read and check, write nothing
};

struct LoadOptions {
    bool dryRun = false;  // read and check, write nothing
    bool onlyPresent = false;  // change only the parameters the file has
    // Called once the file is read and checked, before anything is sent,
    // with the keys that will take their defaults ("SAF=100"), so a program
    // can show them first; an exception from it ends the load, nothing
    // written. Empty: not called.
    std::function<void(const std::vector<std::string>& filledWithDefaults)> beforeWriting{};
};

// An .SVB file's text as saved, and whether the block's check words passed
// the guard (when they do not, it may be garbled: two servos with one ID?).
struct DumpResult {
    std::string text;
    bool checkWordsPass = false;
};

struct LoadReport {
    Changes changes;
    // The file keys the file lacks, filled with their defaults ("SAF=100");
    // empty with onlyPresent.
    std::vector<std::string> filledWithDefaults;
};

struct LineState;
namespace api {
struct Wording;
}

// One answer of a servo let go: what Follow::Next() returns.
struct FollowSample {
    std::chrono::nanoseconds time{0};  // since the first request
    int position = 0;  // as the servo reported it, 7500 at the centre
    int angle = 0;  // whole degrees
};

// The positions of a servo let go, one free request a tick, as it is turned
// by hand: Servo::Follow(). Holds its line open while it lives.
class Follow {
public:
    // Waits for the next tick, lets the servo go and returns what it
    // reported; nullopt once `count` samples were taken. A request the servo
    // does not answer is sent again on the next tick; NoAnswer when it missed
    // five in a row (calling again goes on). The line's stop request ends the
    // wait (Stopped); Close() on another thread ends it too (PortError),
    // before the next request.
    std::optional<FollowSample> Next();
    // The requests the servo did not answer so far.
    long misses() const;

private:
    friend class Servo;
    struct State;
    explicit Follow(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;  // shared by copies
};

class Servo {
public:
    int id() const { return id_; }
    int rate() const { return rate_; }
    const std::string& port() const;

    // One harmless read (the live stretch) addressed to the servo: returns
    // the stretch once it answered, throws NoAnswer when it stays silent. A
    // Servo is an address until the servo answers something sent to it.
    int Probe();

    // One parameter, every parameter, or the block as read with its guard.
    int Get(std::string_view name);
    Parameters Get();
    BlockValues Read();
    Changes Set(const Parameters& values, SetOptions options = {});

    // Both return the position the servo reports. A target outside the
    // servo's limiters (limit-low..limit-high, read from its block first) is
    // refused (InvalidValue) and nothing is sent.
    int Move(int position);  // 1..16383; 7500 is the centre
    int MoveToAngle(double degrees);  // -135..135 span 3500..11500
    int Free();  // lets the shaft go
    // Follows the servo let go: a free request every 1/hz s (hz 1..10000),
    // `count` samples or endless (Follow::Next()).
    torvane::Follow Follow(int hz = 10, std::optional<long long> count = std::nullopt);

    // The .SVB file of the servo's settings; replaces only a parameter file.
    DumpResult Dump(const std::filesystem::path& path);
    DumpResult DumpText();
    // Programs an .SVB file: every value must lie in its range (else nothing
    // is written); keys the file lacks take their defaults unless onlyPresent.
    LoadReport Load(const std::filesystem::path& path, LoadOptions options = {});

    // Afterwards this object addresses the servo by its new ID or rate. Its
    // own ID or rate is written nowhere, once the servo answered there.
    void ChangeId(int newId);
    void ChangeRate(int newRate);

private:
    friend class Line;
    Servo(std::shared_ptr<LineState> line, int id, int rate) : line_(std::move(line)), id_(id), rate_(rate) {}

    std::shared_ptr<LineState> line_;
    int id_;
    int rate_;
};

class Line {
public:
    // `port`: "COM9", a device path, or "" for the only port there is.
    explicit Line(const std::string& port, LineOptions options = {});
    // For this project's other front ends: the hints in messages worded for their users.
    Line(const std::string& port, LineOptions options, const api::Wording& wording);

    const std::string& port() const;
    const std::string& device() const;
    std::optional<int> rate() const;
    bool closed() const;  // after Close()

    ScanResult Scan(const ScanOptions& options = {});
    // A servo by ID and rate: with both nothing is sent (Servo::Probe hears
    // it); without a rate it is probed (exactly one rate must answer);
    // without an ID the only servo on the line (Ambiguous when several answer).
    Servo ServoAt(std::optional<int> id = std::nullopt, std::optional<int> rate = std::nullopt);
    // These servos at one rate: the rate given, else the line's, else the
    // one each is found at (they must share it).
    torvane::Group Group(const std::vector<int>& ids, std::optional<int> rate = std::nullopt);
    // Finds every servo of the motion at its rate and reads its block first:
    // one missing or a target beyond its limiters, and nothing is sent. A
    // servo that misses an answer hears its target again on the next tick
    // (the report counts its misses); one that misses five in a row, or
    // fails otherwise, throws its error naming it and the frame, the other
    // servos holding their last targets.
    PlayReport Play(const Motion& motion, const PlayOptions& options = {});

    // Stops what runs on the line in other threads (a play, a glide or a
    // follow ends before its next frame and throws PortError, saying the line
    // was closed; an exchange under way ends first), waits for it, and lets
    // go of the port: nothing is sent after it returns, and later calls on
    // the line or its servos throw PortError.
    void Close();

private:
    std::shared_ptr<LineState> state_;
};

}  // namespace torvane
