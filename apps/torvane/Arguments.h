#pragma once
// The command line's words turned into one Invocation (CLI11): the
// subcommand, the options common to the commands that talk to a servo, and
// each command's own. Values are checked here against what the servos take
// (ID 0..31, the three rates, the offset's range, ...), so a wrong one ends
// with status 2 before any port is opened.
#include <optional>
#include <string>
#include <vector>

namespace torvane::cli {

enum class Command {
    Ports,
    Scan,
    Id,
    Rate,
    Get,
    Set,
    Dump,
    Load,
    Offset,
    Move,
    Free,
    Follow,
    Doctor,
    Pose,
    MotionRecord,
    MotionPlay,
    MotionShow
};

struct CommonOptions {
    std::optional<std::string> port;  // a name ("COM9") or a device path
    std::optional<int> rate;  // bit/s
    std::optional<int> id;
    std::optional<int> timeoutMs;
    bool json = false;
    std::string portMapDirectory;  // empty: the default
};

struct Invocation {
    Command command = Command::Ports;
    CommonOptions common;
    std::vector<int> scanRates;  // scan --rates; empty: all three
    std::string scanIds = "0-31";  // scan --ids
    bool scanRead = false;  // scan --read
    std::optional<int> newValue;  // id/rate/offset --set
    std::vector<std::string> parameters;  // get PARAM..., set PARAM=VALUE...
    std::optional<std::string> file;  // dump [FILE], load FILE
    bool dryRun = false;  // set, load
    std::vector<std::string> targets;  // move POSITION, or move ID=POSITION...
    std::optional<int> speed;  // move --speed
    std::optional<int> stretch;  // move --stretch
    bool onlyPresent = false;  // load --only-present
    std::optional<double> angle;  // move --angle, degrees
    int hz = 10;  // follow --hz
    std::optional<int> count;  // follow --count
    std::optional<std::string> ids;  // pose, motion record --ids
    std::string frameName;  // motion record --name
    int durationMs = 1000;  // motion record --duration
    int playHz = 50;  // motion play --hz
    double tempo = 1.0;  // motion play --tempo
    int loops = 1;  // motion play --loop; 0: until Ctrl+C
    bool freeAtEnd = false;  // motion play --free-at-end
};

struct Parsed {
    std::optional<Invocation> invocation;  // empty: the run ends with exitStatus
    int exitStatus = 0;
};

// Prints --help, --version and usage errors itself.
Parsed ParseArguments(int argc, const char* const* argv);

}  // namespace torvane::cli
