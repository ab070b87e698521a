// torvane set PARAM=VALUE...: parameters written behind the check-word guard.
#include <CLI/CLI.hpp>

#include <charconv>
#include <limits>
#include <memory>

#include "ChangesReport.h"
#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "ParameterHelp.h"
#include "Registry.h"

namespace torvane::cli {
namespace {

struct SetArguments {
    std::vector<std::string> assignments;
    bool dryRun = false;
};

// The closing words hold because the callers, ValueOf and ValuesOf, finish before Run asks for the
// servo. Keep it out of code that runs after that.
[[noreturn]] void Refuse(const std::string& problem) { FailUsage(problem + "; nothing was sent"); }

int ValueOf(const std::string& name, const std::string& text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no spaces and takes no plus sign, and `stop` must reach the end, so " 80",
    // "+80" and "80x" are all refused. Parsing into long long lets 3000000000 be read whole and
    // then refused by the range check instead of being cut to an int.
    if (text.empty() || error != std::errc{} || stop != end || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        Refuse(Shown(name) + ": \"" + Shown(text) + "\" is not a whole number");
    return static_cast<int>(value);
}

// "stretch=80 limit-high=11000" by the table's names, checked as a write is
// (torvane::CheckWritable) before anything is sent.
torvane::ParameterValues ValuesOf(const std::vector<std::string>& assignments)
{
    torvane::ParameterValues values;
    for (const std::string& assignment : assignments) {
        // Splits at the first "=": "stretch=80=1" leaves "80=1" for ValueOf to refuse, and
        // "stretch=" leaves an empty text, refused there too.
        const auto equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0)
            Refuse("\"" + Shown(assignment) + "\" is not NAME=VALUE (for example stretch=80)");
        const torvane::ParameterInfo& parameter = torvane::ParameterNamed(assignment.substr(0, equals));
        const int value = ValueOf(parameter.name, assignment.substr(equals + 1));
        // emplace leaves an existing entry alone and reports false, so "stretch=80 stretch=90" is
        // refused rather than one value silently winning.
        if (!values.emplace(parameter.name, value).second)
            Refuse(parameter.name + " is given twice");
    }
    // Runs once all assignments are collected, so the check sees the whole set together.
    torvane::CheckWritable(values);
    return values;
}

// The order matters: ValuesOf settles every mistake in the arguments before FindServo turns to the
// line. A dry run takes the same path, and Set gives back the changes to report either way.
int Run(const SetArguments& arguments, Context& context)
{
    const torvane::ParameterValues values = ValuesOf(arguments.assignments);
    torvane::Servo servo = context.FindServo();
    const torvane::Changes changes = servo.Set(values, {.dryRun = arguments.dryRun});
    ReportChanges(servo, changes, arguments.dryRun, Json::object(), context.output());
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<SetArguments>();
    // Being required, the option makes sure that ValuesOf gets at least one assignment from the
    // command line.
    command.add_option("PARAM=VALUE", arguments->assignments, "e.g. stretch=80 limit-high=11000")->required();
    command.add_flag("--dry-run", arguments->dryRun, "print the changes; write nothing");
    AddServoOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "set",
        .summary = "change parameters, behind the check-word guard",
        .description = "change parameters: the block is read, checked and written back with only these changed",
        .topic = Topic::Settings,
        .define = Define,
        .footer = ParameterTable,
}};

}  // namespace
}  // namespace torvane::cli
