#pragma once
// A servo line and the handles on it: a Line owns one serial port with
// servos on it; a Servo, a Group and a Follow address servos on that line.
//
//   torvane::Line line("COM9");                  // "" opens the only port there is
//   for (const torvane::FoundServo& s : line.Scan())
//       std::cout << s.id << ' ' << s.rate << '\n';
//   torvane::Servo servo = line.ServoAt(17, 625000);
//   servo.Set({{"stretch", 60}, {"punch", 2}});
//   int at = servo.MoveToAngle(30.0);
//
// Ownership: a Line owns its port. It moves (the port goes with it) and is
// not copied; destroying it closes the port, as Close() does. A moved-from
// Line is closed: every call on it throws PortError (status "port-closed").
// Servo, Group and Follow are handles: each refers to the port its Line
// owned when it was made, never to the Line object. They go with the port
// when the Line moves and keep working there; once the port is closed
// (Close(), or the Line that owns it destroyed), every call on them throws
// PortError (status "port-closed") and sends nothing. A handle never keeps a
// port open, and never refers to a Line that is gone.
//
// Threads: a Line and its handles may be used by several threads; one
// exchange runs at a time, the others wait their turn. Close() from another
// thread stops what runs (below). Moving or destroying a Line is not safe
// while another thread still calls it; its handles may go on being used,
// and fail as above once the port is closed.
//
// Time-outs: each answer is waited for as long as the wire needs plus the
// adapter's latency, learnt from the echo, plus a few milliseconds; or
// LineOptions::timeout. A servo that stays silent costs that wait, and is
// NoAnswer. Plays, glides and follows send a command to each servo on every
// tick: a servo counts as silent only once it has missed five answers in a
// row (one lost answer is resent by the next tick anyway); then the call
// throws.
//
// Parameters go by the machine names of the parameter table ("stretch",
// "limit-high", also written "limit_high"; Values.hpp). Every change of
// parameters is a read-modify-write behind the block's check-word guard, and
// values are checked against their ranges before anything is sent.
// Failures throw torvane::Error or one of its kinds (Error.hpp).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "torvane/Error.hpp"
#include "torvane/Motion.hpp"
#include "torvane/Values.hpp"

namespace torvane {

class Servo;
class Group;

struct LineOptions {
    // Where servos are looked for when a call gives no rate (115200, 625000 or
    // 1250000); empty: every rate.
    std::optional<int> rate{};
    // Replaces the waits derived from the wire time: 1 ms .. 60 s.
    std::optional<std::chrono::milliseconds> timeout{};
    // Where the COM<n> links are; empty: the default one.
    std::filesystem::path portMapDirectory{};
    // Asked between two frames of a scan, a search for a servo, a change of ID
    // or rate, a glide, a follow's wait and a play; true ends the call there,
    // nothing more sent: it throws torvane::Stopped (a play returns stopped
    // instead). Called on the thread of the call; empty: never.
    std::function<bool()> stop{};
};

struct FoundServo;

// What a scan has done after each probe.
struct ScanProgress {
    std::size_t done = 0;  // probes so far, this one included
    std::size_t total = 0;
    int id = 0;  // the ID and rate this probe asked
    int rate = 0;
    const FoundServo* found = nullptr;  // the servo it found (with its block, when read), or nullptr
};

struct ScanOptions {
    std::vector<int> ids{};  // 0..31; empty: every ID
    std::vector<int> rates{};  // empty: the line's rate, else every rate
    bool read = false;  // read each servo's parameters too (one more exchange each)
    // Called after every probe, on the scan's thread; false ends the scan
    // there, and Scan returns what it found so far (ScanResult::stopped).
    // Empty: not called.
    std::function<bool(const ScanProgress&)> progress{};
};

// A block as read: every parameter, and whether its check words pass the
// guard (when they do not, it may be garbled: two servos with one ID?).
struct BlockValues {
    ParameterValues values{};
    bool checkWordsPass = true;
    // Empty when they pass; else the sentence to tell the user, naming the
    // servo ("servo 1 at 115200 bit/s on COM9: the block read fails the
    // check-word guard: it may be garbled (two servos with one ID?)").
    std::string warning{};
};

struct FoundServo {
    int id = 0;
    int rate = 0;
    int stretch = 0;  // the live stretch the probe read
    std::optional<BlockValues> block{};  // with ScanOptions::read, when the read succeeded
};

// A probe that got bytes back, but not a servo's answer.
struct BadProbe {
    int id = 0;
    int rate = 0;
    std::string status{};  // "bad-echo", "short-answer", "long-answer" or "wrong-answer"
};

// A rate the port cannot run (a built-in UART's clock): skipped.
struct SkippedRate {
    int rate = 0;
    std::error_code code{};  // the system's refusal
};

// What a scan found, in the order probed (by rate, then ID), and what it
// skipped or could not read; `warnings` says the same as sentences, the
// skipped rates' first, then the bad probes'. A scan
// throws PortError when no rate asked could be run, when a rate gave no
// echo (status "no-echo", naming the rates) and when the port fails.
struct ScanResult {
    std::vector<FoundServo> servos{};
    std::vector<BadProbe> badProbes{};
    std::vector<SkippedRate> skippedRates{};
    std::vector<std::string> warnings{};
    bool stopped = false;  // ScanOptions::progress ended it

    auto begin() const { return servos.begin(); }
    auto end() const { return servos.end(); }
    std::size_t size() const { return servos.size(); }
    bool empty() const { return servos.empty(); }
};

class Line {
public:
    // `port`: "COM9", a device path, or "" for the only port there is.
    // PortError when it cannot be opened (the message says why and what to
    // do; ports() lists the ports to choose from when several are there).
    explicit Line(const std::string& port, LineOptions options = {});
    Line(Line&& other) noexcept;
    // Closes this line's own port first.
    Line& operator=(Line&& other) noexcept;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line();

    const std::string& port() const;  // "COM9"; empty once moved from
    const std::string& device() const;  // the device path or link the name stood for
    std::optional<int> rate() const;
    bool closed() const;  // after Close(), and once moved from

    ScanResult Scan(const ScanOptions& options = {});
    // A servo by ID and rate: with both nothing is sent (Servo::Probe hears
    // it); without a rate it is probed (exactly one rate must answer);
    // without an ID the only servo on the line (Ambiguous when several answer).
    Servo ServoAt(std::optional<int> id = std::nullopt, std::optional<int> rate = std::nullopt);
    // As ServoAt, but the servo has answered once this returns: with ID and
    // rate given, the harmless read (Servo::Probe) goes to it first
    // (NoAnswer when it stays silent). For what tells a user a servo is there.
    Servo AnsweringServo(std::optional<int> id = std::nullopt, std::optional<int> rate = std::nullopt);
    // These servos at one rate: the rate given, else the line's, else the
    // one each is found at (they must share it: InvalidValue).
    torvane::Group Group(const std::vector<int>& ids, std::optional<int> rate = std::nullopt);
    // Every servo a scan finds, at the rate given, else the line's, else every
    // rate: NoAnswer when none answers, InvalidValue (servos() lists them)
    // when they answer at several rates.
    torvane::Group EveryServo(std::optional<int> rate = std::nullopt);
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
    // the line or its handles throw PortError. Closing twice does nothing.
    void Close();

private:
    friend class Servo;
    friend class Group;
    friend class Follow;
    class Impl;
    std::shared_ptr<Impl> impl_;  // shared with the handles; empty once moved from
};

// One answer of a servo let go: what Follow::Next() returns.
struct FollowSample {
    std::chrono::nanoseconds time{0};  // since the first request
    int position = 0;  // as the servo reported it, 7500 at the centre
    int angle = 0;  // whole degrees
};

// The positions of a servo let go, one free request a tick, as it is turned
// by hand: Servo::Follow(). Moves, is not copied (it holds the schedule).
class Follow {
public:
    Follow(Follow&&) noexcept;
    Follow& operator=(Follow&&) noexcept;
    ~Follow();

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
    explicit Follow(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

struct Change {
    int before{};
    int after{};
    bool operator==(const Change&) const = default;
};

// {name: {before, after}} of every parameter a write changes (or would change).
using Changes = std::map<std::string, Change>;

struct SetOptions {
    bool dryRun = false;  // read and check, write nothing
};

// An .SVB file read and checked, before it is programmed (Servo::Load).
struct ParameterFile {
    ParameterValues values{};  // what the file sets, by machine name
    // The file keys it lacks (or whose value is no integer), which take their
    // defaults ("SAF=100"); empty when read with onlyPresent.
    std::vector<std::string> filledWithDefaults{};
};

// Reads an .SVB file: FileError when it cannot be read or is no parameter
// file, InvalidValue when a value lies outside its range (nothing of it may
// be written then). With `onlyPresent` the keys it lacks are left out.
// Nothing is sent: a program may read the file before it looks for the servo.
ParameterFile ReadParameterFile(const std::filesystem::path& path, bool onlyPresent = false);
// FileError when Servo::Dump(path) could not replace `path` (a file there
// that is no parameter file of this user, a folder, a link another user
// could change). Nothing is sent.
void CheckDumpTarget(const std::filesystem::path& path);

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
// the guard (`warning` as in BlockValues).
struct DumpResult {
    std::string text{};
    bool checkWordsPass = false;
    std::string warning{};
};

struct LoadReport {
    Changes changes{};
    // The file keys the file lacks, filled with their defaults ("SAF=100");
    // empty with onlyPresent.
    std::vector<std::string> filledWithDefaults{};
};

// One servo on a line, by ID and rate: a handle (see the top of this file).
// Copies address the same servo; each keeps its own ID and rate (ChangeId
// and ChangeRate change only the object they are called on).
class Servo {
public:
    int id() const { return id_; }
    int rate() const { return rate_; }
    const std::string& port() const;
    // "servo 17 at 625000 bit/s on COM9": how messages name it.
    std::string description() const;

    // One harmless read (the live stretch) addressed to the servo: returns
    // the stretch once it answered, throws NoAnswer when it stays silent. A
    // Servo is an address until the servo answers something sent to it.
    int Probe();

    // One parameter, every parameter, or the block as read with its guard.
    int Get(std::string_view name);
    ParameterValues Get();
    BlockValues Read();
    // Reads the block, changes the values named and writes it back, unless
    // nothing changes or it is a dry run: written when the result is not
    // empty and not a dry run. Checked as CheckWritable checks them.
    Changes Set(const ParameterValues& values, SetOptions options = {});

    // Both return the position the servo reports. A target outside the
    // servo's limiters (limit-low..limit-high, read from its block first) is
    // refused (InvalidValue) and nothing is sent; so is one CheckTarget refuses.
    int Move(int position);  // 1..16383; 7500 is the centre
    int MoveToAngle(double degrees);  // -135..135 span 3500..11500 (TargetOfAngle)
    int Free();  // lets the shaft go
    // Follows the servo let go: a free request every 1/hz s (hz 1..10000),
    // `count` samples or endless (Follow::Next()).
    torvane::Follow Follow(int hz = 10, std::optional<long long> count = std::nullopt);

    // The .SVB file of the servo's settings; replaces only a parameter file
    // (CheckDumpTarget, checked before the servo is read).
    DumpResult Dump(const std::filesystem::path& path);
    DumpResult DumpText();
    // Programs an .SVB file: every value must lie in its range (else nothing
    // is written); keys the file lacks take their defaults unless onlyPresent.
    // The offset stays the servo's own.
    LoadReport Load(const std::filesystem::path& path, LoadOptions options = {});
    // The same for a file read before (ReadParameterFile).
    LoadReport Load(const ParameterFile& file, SetOptions options = {});

    // Afterwards this object addresses the servo by its new ID or rate. An ID
    // write reaches every servo at the rate: refused (Refused, status
    // "occupied" or "wrong-answer", servos() naming them) while another
    // servo answers there, or has the new ID at any rate; a rate write while
    // the servo's ID answers at the new rate. Its own ID or rate is written
    // nowhere, once the servo answered there. Returns {before, after}:
    // nothing was written when they are equal.
    Change ChangeId(int newId);
    Change ChangeRate(int newRate);

private:
    friend class Line;
    Servo(std::shared_ptr<Line::Impl> line, int id, int rate) : line_(std::move(line)), id_(id), rate_(rate) {}

    std::shared_ptr<Line::Impl> line_;
    int id_;
    int rate_;
};

struct GroupMoveOptions {
    std::optional<int> speed{};  // 0..127, set on each servo first
    std::optional<int> stretch{};
};

// Servos of one line at one rate, in ID order: a handle (see the top of this
// file); copies address the same servos.
class Group {
public:
    const std::vector<int>& ids() const { return ids_; }
    int rate() const { return rate_; }

    // The free request to each: they go free, so they can be posed by hand.
    // Returns servo ID -> the position each reported.
    std::map<int, int> Free();
    // Each target sent at once, after all were checked (InvalidValue, nothing
    // sent, for one beyond its servo's limiters). Returns servo ID -> the
    // position each reported.
    std::map<int, int> Move(const std::map<int, int>& targets, GroupMoveOptions options = {});
    // Glides to the targets over `duration` (1 ms .. 1 h) on a 50 Hz tick,
    // from the target this line last sent each servo by any call (a Servo's
    // Move() or MoveToAngle(), a group's Move(), a Glide() or a play); a
    // servo with none, or let go since (a free request), goes straight
    // there. Checked as Move() is; the line's stop request ends it with the
    // servos holding (Stopped), Close() on another thread too (PortError).
    // Returns servo ID -> the target last sent.
    std::map<int, int> Glide(const std::map<int, int>& targets, std::chrono::milliseconds duration,
                             GroupMoveOptions options = {});

private:
    friend class Line;
    Group(std::shared_ptr<Line::Impl> line, std::vector<int> ids, int rate)
        : line_(std::move(line)), ids_(std::move(ids)), rate_(rate)
    {}

    std::shared_ptr<Line::Impl> line_;
    std::vector<int> ids_;
    int rate_;
};

}  // namespace torvane
