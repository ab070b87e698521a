/*
 * Registers the shared options on a CLI11 command and turns its lists of IDs and rates into
 * numbers. The Add functions bind each option to a field by reference, so that field has to
 * outlive the parse, which fills it. A single ID, a rate and a timeout are checked during the
 * parse; a list of IDs stays text until Ids() hands it to IdListOf, which checks it and expands
 * the ranges. The two spellings of a list have a field each, which lets Ids() and Rates() refuse a
 * command line that uses both.
 */
#include "CommonOptions.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <set>

#include "Failure.h"
#include "torvane/Values.hpp"

namespace torvane::cli {
namespace {

std::vector<int> ServoRates() { return {torvane::kRates.begin(), torvane::kRates.end()}; }

// "17" into 17; nothing for what is no ID as a user types it.
std::optional<int> IdOf(std::string_view text)
{
    int id = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // from_chars stops at the first character that is no digit, so `end` must reach the end of the
    // text: "17x" parses as 17 and is still refused. A minus sign is read as part of the number,
    // which is why the test below 0 is needed.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || id < 0 || id > torvane::kHighestId)
        return std::nullopt;
    return id;
}

CLI::Option* Common(CLI::Option* option) { return option->group(kCommonGroup); }

void AddPortOption(CLI::App& command, CommonOptions& common)
{
    Common(command.add_option("--port", common.port,
                              "COM9, or a device path (/dev/ttyUSB0); default: $TORVANE_PORT, else the only port")
                   ->envname("TORVANE_PORT"));
}

void AddTimeoutOption(CLI::App& command, CommonOptions& common)
{
    Common(command.add_option("--timeout", common.timeoutMs,
                              "wait this long for each answer, in ms (default: learnt from the echo)")
                   ->check(CLI::Range(1, 60000)));
}

}  // namespace

void AddOutputOptions(CLI::App& command, CommonOptions& common)
{
    // The help flag exists already and only changes its group, so the command must still have one:
    // get_help_ptr() gives null otherwise.
    Common(command.get_help_ptr());
    Common(command.add_flag("--json", common.json,
                            "JSON lines on stdout, for scripts; a failure ends with {\"error\": ..., \"status\": N}"));
    Common(command.add_option("--dir", common.portMapDirectory,
                              "the port-map directory of COM<n> links (default: $XDG_RUNTIME_DIR/torvane/ports)"));
}

void AddLineOptions(CLI::App& command, CommonOptions& common)
{
    AddPortOption(command, common);
    AddTimeoutOption(command, common);
    AddOutputOptions(command, common);
}

void AddRateOption(CLI::App& command, CommonOptions& common)
{
    Common(command.add_option("--rate", common.rate,
                              "the servo's rate: 115200, 625000 or 1250000 bit/s (default: probed)")
                   ->check(CLI::IsMember(ServoRates())));
}

void AddServoOptions(CLI::App& command, CommonOptions& common)
{
    AddPortOption(command, common);
    Common(command.add_option("--id", common.id, "the servo's ID, 0..31 (default: the only servo on the line)")
                   ->check(CLI::Range(0, torvane::kHighestId)));
    AddRateOption(command, common);
    AddTimeoutOption(command, common);
    AddOutputOptions(command, common);
}

void AddLinePortsOption(CLI::App& command, CommonOptions& common)
{
    // Each --line takes exactly one word, so the words after it stay the command's own arguments;
    // TakeAll keeps the values of every repetition.
    Common(command.add_option("--line", common.linePorts,
                              "NAME=PORT: put the robot's line NAME on another port for this run (repeatable); "
                              "the robot file is never rewritten")
                   ->expected(1)
                   ->allow_extra_args(false)
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
}

void AddRobotOptions(CLI::App& command, CommonOptions& common)
{
    AddLinePortsOption(command, common);
    AddTimeoutOption(command, common);
    AddOutputOptions(command, common);
}

std::vector<int> IdListOf(const std::string& option, const std::string& text)
{
    std::set<int> ids;
    std::string_view rest(text);
    // With "0-2,9" the item "0-2" has 3 of the 5 characters, so 4 are dropped and "9" is left,
    // which is the whole rest and ends the loop. "3," leaves an empty item, refused just as an
    // empty list is.
    while (true) {
        const std::string_view item = rest.substr(0, rest.find(','));
        const auto dash = item.find('-');
        const auto first = IdOf(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : IdOf(item.substr(dash + 1));
        if (!first || !last || *first > *last)
            FailUsage(option + " " + Shown(text) + ": give IDs and ranges of IDs within 0..31, e.g. 3,4 or 0-5,9");
        for (int id = *first; id <= *last; ++id)
            ids.insert(id);
        if (item.size() == rest.size())
            break;
        rest.remove_prefix(item.size() + 1);
    }
    return {ids.begin(), ids.end()};
}

void IdListOption::AddTo(CLI::App& command, const std::string& help)
{
    // CLI11 keeps references to id_ and ids_, so this object must stay in place until the parse is
    // done.
    command.add_option("--id", id_, help + " (also --ids)");
    command.add_option("--ids", ids_)->group(kSpellingsGroup);
}

std::optional<std::vector<int>> IdListOption::Ids() const
{
    if (id_ && ids_)
        FailUsage("give the IDs once, with --id or with --ids");
    if (!Given())
        return std::nullopt;
    return IdListOf(id_ ? "--id" : "--ids", id_ ? *id_ : *ids_);
}

std::string IdListOption::Text() const { return id_ ? *id_ : ids_.value_or(""); }

void RateListOption::AddTo(CLI::App& command, const std::string& help)
{
    // The delimiter splits the value first, so the check sees each rate by itself.
    command.add_option("--rate", rate_, help + " (also --rates)")->delimiter(',')->check(CLI::IsMember(ServoRates()));
    command.add_option("--rates", rates_)->delimiter(',')->check(CLI::IsMember(ServoRates()))->group(kSpellingsGroup);
}

std::vector<int> RateListOption::Rates() const
{
    if (!rate_.empty() && !rates_.empty())
        FailUsage("give the rates once, with --rate or with --rates");
    return rate_.empty() ? rates_ : rate_;
}

}  // namespace torvane::cli
