#pragma once
// The options shared by the commands that talk to a servo, defined once:
// --port, --timeout, --json, --dir (the port-map directory), --id and --rate
// for one servo, --line for a robot's lines. Each command's help shows them last, in a group of their own
// (Help.h). And the lists a command takes where several servos or rates make
// sense (scan, pose, motion record): --id 3,17 or 0-5,9, --rate
// 115200,625000, also spelt --ids and --rates.
//
// Values are checked as they are parsed against what a servo takes (an ID
// 0..31, the three rates, a wait of 1..60000 ms), so a wrong one ends with
// status 2 before any port is opened.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace torvane::cli {

inline constexpr const char* kCommonGroup = "Common options";
// The group of the other spellings (--ids, --rates): taken, named in their
// errors, but not shown in help or offered by the completion.
inline constexpr const char* kSpellingsGroup = "Other spellings";

struct CommonOptions {
    std::optional<std::string> port;  // a name ("COM9") or a device path
    std::optional<int> timeoutMs;
    bool json = false;
    std::string portMapDirectory;  // empty: the default
    std::optional<int> id;  // one servo's
    std::optional<int> rate;  // bit/s
    std::vector<std::string> linePorts;  // a robot's --line NAME=PORT, as given
};

// --json, --dir
void AddOutputOptions(CLI::App& command, CommonOptions& common);
// --port, --timeout, and the output's
void AddLineOptions(CLI::App& command, CommonOptions& common);
// --rate: the one rate of the servos a command addresses
void AddRateOption(CLI::App& command, CommonOptions& common);
// The line's, --id and --rate: one servo
void AddServoOptions(CLI::App& command, CommonOptions& common);
// --line NAME=PORT (repeatable): a robot's line on another port for a run
void AddLinePortsOption(CLI::App& command, CommonOptions& common);
// A robot's: --line, --timeout, and the output's
void AddRobotOptions(CLI::App& command, CommonOptions& common);

// "3,4,7-9" into 3, 4, 7, 8, 9 (sorted, each once); a list that is no list
// of IDs ends with status 2, naming `option` and the text.
std::vector<int> IdListOf(const std::string& option, const std::string& text);

// --id 3,4,7-9 (or --ids): the IDs of several servos. `help` says what
// they are for, with an example; " (also --ids)" is added.
class IdListOption {
public:
    void AddTo(CLI::App& command, const std::string& help);
    bool Given() const { return id_ || ids_; }
    // The IDs given; nullopt when none were.
    std::optional<std::vector<int>> Ids() const;
    // The list as given ("3,4"), for messages; "" when none was.
    std::string Text() const;

private:
    std::optional<std::string> id_;
    std::optional<std::string> ids_;
};

// --rate 115200,625000 (or --rates): the rates to look at. `help` as for
// IdListOption.
class RateListOption {
public:
    void AddTo(CLI::App& command, const std::string& help);
    // The rates given, in their order; empty when none were.
    std::vector<int> Rates() const;

private:
    std::vector<int> rate_;
    std::vector<int> rates_;
};

}  // namespace torvane::cli
