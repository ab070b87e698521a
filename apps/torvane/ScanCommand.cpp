// torvane scan: every servo on the line, each ID at each rate.
#include <CLI/CLI.hpp>

#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Help.h"
#include "Interruption.h"
#include "ProgressBar.h"
#include "Registry.h"
#include "ServoText.h"

namespace torvane::cli {
namespace {

struct ScanArguments {
    IdListOption ids;
    RateListOption rates;
    bool read = false;
};

// Without a block the "parameters" key is left out rather than set to null.
Json FoundJson(const torvane::FoundServo& found)
{
    Json object = AddressJson(found.id, found.rate);
    object["live_stretch"] = found.stretch;
    if (found.block)
        object["parameters"] = ParametersJson(found.block->values, ParametersNamed({}));
    return object;
}

std::string FoundText(const torvane::FoundServo& found)
{
    std::string text = "ID " + std::to_string(found.id) + " at " + std::to_string(found.rate) + " bit/s";
    if (found.block)
        text += ": " + ParametersInline(found.block->values) + "; live stretch " + std::to_string(found.stretch) +
                " (the stretch it holds now; the block's is the one it starts with)";
    return text;
}

// The words for a probe answered badly, by its status.
std::string BadAnswerWords(const std::string& status)
{
    if (status == "no-echo")
        return "no echo";
    if (status == "bad-echo")
        return "garbled echo";
    if (status == "short-answer")
        return "short answer";
    if (status == "long-answer")
        return "long answer";
    // A status not matched above lands here, so an unfamiliar one still reads as a bad answer.
    return "garbled answer";
}

void ReportBadProbe(Output& output, const torvane::BadProbe& bad)
{
    Json object = AddressJson(bad.id, bad.rate);
    object["answered_badly"] = BadAnswerWords(bad.status);
    output.Result(object, "ID " + std::to_string(bad.id) + " at " + std::to_string(bad.rate) +
                                  " bit/s answered badly (" + BadAnswerWords(bad.status) + ")");
}

std::string RateList(const std::vector<int>& rates)
{
    std::string text;
    for (const int rate : rates)
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text + " bit/s";
}

// Servos are printed from the progress callback while the scan runs; what needs the finished scan
// follows it: the badly answered probes, the skipped rates, then the failures. These are checked
// in order: an interruption, then bad answers, which fail the command even when servos were found,
// then a line where nothing answered.
int Run(const ScanArguments& arguments, Context& context)
{
    torvane::ScanOptions options;
    // With no IDs given the optional is empty and the scan gets an empty list, which stands for
    // 0-31. `ids` is kept so the no-answer message can tell whether to quote the user's text or
    // that default.
    const auto ids = arguments.ids.Ids();
    options.ids = ids.value_or(std::vector<int>{});
    options.rates = arguments.rates.Rates();
    options.read = arguments.read;
    torvane::Line& line = context.OpenLine();
    Output& output = context.output();
    ProgressBar bar;
    // Captures the locals by reference, which holds because Scan is called below while they are
    // still alive. The return value tells the scan whether to go on.
    options.progress = [&](const torvane::ScanProgress& progress) {
        if (progress.found) {
            // The bar gives way before a result is printed, so the two do not mix on a terminal;
            // the Update below then runs whether or not a servo was found.
            bar.Suspend();
            output.Result(FoundJson(*progress.found), FoundText(*progress.found));
            if (arguments.read && !progress.found->block)
                Warn("could not read the parameters of servo " + std::to_string(progress.found->id));
        }
        bar.Update(progress.done, progress.total,
                   std::to_string(progress.rate) + " bit/s, ID " + std::to_string(progress.id));
        // Goes on only while there is no interruption and someone still reads the output, as later
        // results would reach nobody.
        return !Interrupted() && !output.ReaderGone();
    };
    const torvane::ScanResult result = line.Scan(options);
    // The last Update may have left the bar showing, so it is suspended again before the closing
    // reports.
    bar.Suspend();
    for (const torvane::BadProbe& bad : result.badProbes)
        ReportBadProbe(output, bad);
    // The warnings tell the skipped rates first.
    for (std::size_t i = 0; i < result.skippedRates.size(); ++i)
        Warn(result.warnings[i]);
    // A scan also stops when the output's reader is gone; that case does not count as an
    // interruption and goes on to the checks below.
    if (result.stopped && Interrupted())
        FailStopped();
    if (!result.badProbes.empty())
        Fail(ErrorKind::Refused, "bad-answers",
             line.port() + ": " + std::to_string(result.badProbes.size()) +
                     " probes were answered badly (listed above) — noise, a loose connection, or two servos with the "
                     "same ID?");
    // A stopped scan has not tried every ID at every rate, so finding nothing then does not mean
    // that no servo answers.
    if (result.empty() && !result.stopped) {
        // An empty rate list means the defaults, so the message spells them out from kRates to
        // name what was really tried.
        const std::vector<int> rates = options.rates.empty()
                                               ? std::vector<int>(torvane::kRates.begin(), torvane::kRates.end())
                                               : options.rates;
        const std::string scanned = ids ? Shown(arguments.ids.Text()) : "0-31";
        Fail(ErrorKind::NoAnswer, "no-answer",
             line.port() + ": no servo answered (IDs " + scanned + " at " + RateList(rates) + ")",
             "are the servos powered and connected?");
    }
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Parsing fills the arguments through references bound here, after Define has returned, so
    // they live on the heap. The runner's copy of the pointer keeps them alive until Run reads
    // them.
    auto arguments = std::make_shared<ScanArguments>();
    arguments->ids.AddTo(command, "the IDs to try: a list of IDs and ranges, e.g. 3,17 or 0-5,9 (default 0-31)");
    arguments->rates.AddTo(command, "the rates to try, e.g. 115200,1250000 (default: all three)");
    command.add_flag("--read", arguments->read,
                     "also read and print each servo's parameters, and its live stretch beside the block's");
    AddLineOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

std::string Footer() { return UnseenServos(); }

const Registration kRegistered{{
        .name = "scan",
        .summary = "find every servo on the line, at every rate",
        .description = "find every servo on the line: a harmless read to each ID at each rate; probes answered "
                       "badly are listed, rates the port cannot run are skipped with a warning, and a rate without "
                       "echo fails with status 3",
        .topic = Topic::Finding,
        .define = Define,
        .footer = Footer,
}};

}  // namespace
}  // namespace torvane::cli
