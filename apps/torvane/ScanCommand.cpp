// torvane scan: every servo on the line, each ID at each rate.
#include "Commands.h"
#include "Failure.h"
#include "GroupAccess.h"
#include "Interruption.h"
#include "LineAccess.h"
#include "ProgressBar.h"
#include "ServoText.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::cli {
namespace {

Json FoundJson(const servo::FoundServo& found)
{
    Json object = AddressJson({found.id, found.bitRate});
    object["live_stretch"] = found.stretch;
    // The "parameters" key is left out, not null, when no block was read.
    if (found.block)
        object["parameters"] = ParametersJson(*found.block, AllParameters());
    return object;
}

std::string FoundText(const servo::FoundServo& found)
{
    std::string text = "ID " + std::to_string(found.id) + " at " + std::to_string(found.bitRate) + " bit/s";
    // The live stretch is shown in text only beside a block, where it could be confused with the
    // stored one; the JSON has it either way.
    if (found.block)
        text += ": " + ParametersInline(*found.block) + "; live stretch " + std::to_string(found.stretch) +
                " (the stretch it holds now; the block's is the one it starts with)";
    return text;
}

std::string BadAnswerWords(servo::Status status)
{
    switch (status) {
    case servo::Status::NoEcho:
        return "no echo";
    case servo::Status::BadEcho:
        return "garbled echo";
    case servo::Status::ShortAnswer:
        return "short answer";
    case servo::Status::LongAnswer:
        return "long answer";
    // Every status without words of its own, including any added later, reads as a garbled answer.
    default:
        return "garbled answer";
    }
}

// Bad probes are results on stdout like found servos, so a script tells them apart by the
// "answered_badly" key.
void ReportBadProbe(Output& output, const servo::BadProbe& bad)
{
    Json object = AddressJson({bad.id, bad.bitRate});
    object["answered_badly"] = BadAnswerWords(bad.status);
    output.Result(object, "ID " + std::to_string(bad.id) + " at " + std::to_string(bad.bitRate) +
                                  " bit/s answered badly (" + BadAnswerWords(bad.status) + ")");
}

// The unit follows the whole list once: 115200 and 1250000 give "115200, 1250000 bit/s".
std::string RateList(const std::vector<int>& rates)
{
    std::string text;
    for (const int rate : rates)
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text + " bit/s";
}

// Rates the port cannot run are skipped with a warning; none at all is a port failure.
void TellRefusedRates(const servo::OpenedLine& line, const servo::ScanRequest& request, const servo::ScanReport& report)
{
    std::vector<int> refused;
    for (const servo::RefusedRate& rate : report.refusedRates) {
        refused.push_back(rate.bitRate);
        Warn(line.PortName() + " cannot run " + std::to_string(rate.bitRate) + " bit/s (" +
             servo::Describe(servo::Status::PortError, rate.systemError) + "): that rate was skipped");
    }
    // Compares counts, so it relies on each requested rate being refused at most once. With two of
    // three rates refused the scan's result stands; with three of three the command fails, after a
    // warning for each.
    if (!refused.empty() && refused.size() == request.bitRates.size())
        throw CommandFailure(kPortFailed, line.PortName() + " cannot run any rate of the scan (" + RateList(refused) +
                                                  ") — is it the servo line's adapter?");
}

std::string WhatWasScanned(const Invocation& invocation, const servo::ScanRequest& request)
{
    return "IDs " + invocation.scanIds + " at " + RateList(request.bitRates);
}

}  // namespace

int RunScan(const Invocation& invocation, Output& output)
{
    servo::ScanRequest request;
    // The IDs are checked before the line is opened, so a mistyped list fails without touching the
    // port.
    request.ids = IdListOrFail("--ids", invocation.scanIds);
    // Without rates from the user, the request keeps the ones it was constructed with.
    if (!invocation.scanRates.empty())
        request.bitRates = invocation.scanRates;
    request.readBlock = invocation.scanRead;
    const auto line = OpenLineOrFail(invocation.common);
    // Declared outside the callback that draws it, so it lives through the whole scan. If
    // something throws, its destructor clears the bar before main prints the error on the same
    // stderr.
    ProgressBar bar;
    // Runs during the scan, so each servo is printed when it is found and not at the end. The bar
    // is suspended first and drawn again by Update below, which keeps the result and the warning
    // off its line.
    request.progress = [&](const servo::ScanProgress& progress) {
        if (progress.found) {
            bar.Suspend();
            output.Result(FoundJson(*progress.found), FoundText(*progress.found));
            // A servo that answered but whose block could not be read still counts as found; only
            // a warning tells of the missing parameters.
            if (invocation.scanRead && !progress.found->block)
                Warn("could not read the parameters of servo " + std::to_string(progress.found->id));
        }
        bar.Update(progress.done, progress.total,
                   std::to_string(progress.bitRate) + " bit/s, ID " + std::to_string(progress.id));
        // False asks the scan to stop, on an interruption or once nobody reads the results any
        // more.
        return !Interrupted() && !output.ReaderGone();
    };
    const servo::ScanReport report = servo::ScanLine(line->Session(), request);
    // The last Update left the bar on screen, so it has to go before anything else is printed.
    bar.Suspend();
    // Listed before any of the checks below can throw, so bad answers are shown even when the scan
    // ends in a failure.
    for (const servo::BadProbe& bad : report.badProbes)
        ReportBadProbe(output, bad);
    TellRefusedRates(*line, request, report);
    // Here the missing echo is the outcome of the scan as a whole and counts as a port failure; a
    // single probe without echo is listed among the bad probes instead.
    if (report.status == servo::Status::NoEcho)
        throw CommandFailure(kPortFailed, line->PortName() + ": " + servo::Describe(servo::Status::NoEcho) +
                                                  " (no probe at " + RateList(report.ratesWithoutEcho) +
                                                  " got its echo)");
    if (report.status != servo::Status::Ok)
        FailExchange(*line, std::nullopt, report.status, report.systemError);
    // Comes before the two verdicts below, because an interrupted scan has not tried everything it
    // was asked to.
    if (Interrupted())
        return kInterrupted;
    // Even one bad answer makes the command fail, although the servos found have already been
    // printed.
    if (!report.badProbes.empty())
        throw CommandFailure(kServoFailed, line->PortName() + ": " + std::to_string(report.badProbes.size()) +
                                                   " probes were answered badly (listed above) — noise, a loose"
                                                   " connection, or two servos with the same ID?");
    // A stopped scan proves nothing about the IDs it did not reach, so finding no servo is a
    // failure only when the scan ran to its end.
    if (report.found.empty() && !report.stopped)
        throw CommandFailure(kServoFailed, line->PortName() + ": no servo answered (" +
                                                   WhatWasScanned(invocation, request) +
                                                   ") — are the servos powered and connected?");
    return kDone;
}

}  // namespace torvane::cli
