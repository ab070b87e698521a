/*
 * Gives group commands their servos and one shared rate, and turns the outcome of a group
 * operation into the command's end. The servos come either from a typed list, parsed by
 * IdListOrFail and given a rate by GroupRateOrFail, or from ScannedGroupOrFail. After the
 * operation, the two Check functions return normally on success and end the command otherwise. No
 * state is kept between calls.
 */
#include "GroupAccess.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "Failure.h"
#include "Interruption.h"
#include "LineAccess.h"
#include "servo/Frames.h"
#include "servo/session/FailureWords.h"
#include "servo/session/LineScan.h"

namespace torvane::cli {
std::optional<int> IdOf(std::string_view text)
{
    int id = -1;
    // from_chars stops at the first character that is no digit, so the end pointer must reach the
    // end of the text: "3x" is refused, not read as 3. It takes no leading plus sign or space
    // either.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || id < 0 || id > servo::kHighestId)
        return std::nullopt;
    return id;
}

std::vector<int> IdListOrFail(const std::string& option, const std::string& text)
{
    // The set sorts the IDs and drops repeats, so "4,3-4" gives 3, 4.
    std::set<int> ids;
    std::string_view rest(text);
    while (true) {
        const std::string_view item = rest.substr(0, rest.find(','));
        const auto dash = item.find('-');
        const auto first = IdOf(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : IdOf(item.substr(dash + 1));
        // An empty item is no ID, so "3,,4", "3," and an empty text are refused, as is a reversed
        // range such as "5-3".
        if (!first || !last || *first > *last)
            FailUsage(option + " " + text + ": give IDs and ranges of IDs within 0..31, e.g. 3,4 or 0-5,9");
        for (int id = *first; id <= *last; ++id)
            ids.insert(id);
        // An item as long as the rest had no comma after it and was the last. After "3," the rest
        // is empty, not finished, and the next round refuses it.
        if (item.size() == rest.size())
            break;
        rest.remove_prefix(item.size() + 1);
    }
    return {ids.begin(), ids.end()};
}

int GroupRateOrFail(servo::OpenedLine& line, const CommonOptions& options, const std::vector<int>& ids)
{
    // A rate given by the user is taken without asking the servos. Otherwise ids must not be
    // empty, since the rate returned is that of the first servo found.
    if (options.rate)
        return *options.rate;
    std::optional<servo::ServoAddress> first;
    for (const int id : ids) {
        CommonOptions one = options;
        one.id = id;
        const servo::ServoAddress found = FindServoOrFail(line, one);
        if (first && found.bitRate != first->bitRate)
            FailUsage("servo " + std::to_string(first->id) + " answers at " + std::to_string(first->bitRate) +
                      " bit/s and servo " + std::to_string(id) + " at " + std::to_string(found.bitRate) +
                      " bit/s: the servos of a group share one rate");
        first = first.value_or(found);
    }
    return first->bitRate;
}

std::vector<servo::ServoAddress> ScannedGroupOrFail(servo::OpenedLine& line, const CommonOptions& options)
{
    servo::ScanRequest request;
    if (options.rate)
        request.bitRates = {*options.rate};
    request.progress = [](const servo::ScanProgress&) { return !Interrupted(); };
    const servo::ScanReport report = servo::ScanLine(line.Session(), request);
    // Must come before the test for an empty list: a scan cut short by Ctrl+C would otherwise be
    // reported as a line on which no servo answers.
    FailIfInterrupted();
    std::vector<servo::ServoAddress> servos;
    for (const servo::FoundServo& found : report.found)
        servos.push_back({found.id, found.bitRate});
    if (servos.empty())
        throw CommandFailure(kServoFailed, "no servo answers on " + line.PortName() + " at " +
                                                   servo::RatesText(options.rate) + " — is it powered and wired?");
    for (const servo::ServoAddress& servo : servos)
        if (servo.bitRate != servos.front().bitRate)
            FailUsage("servos answer at several rates on " + line.PortName() + " (" + servo::ServoListText(servos) +
                      "): give --rate or --ids");
    return servos;
}

void CheckLineOrFail(const servo::OpenedLine& line, int bitRate, const servo::motion::LineCheck& check)
{
    // A servo that failed is reported ahead of a refusal. When none of the three fields is set the
    // function returns and the caller may go on.
    if (check.failedId)
        FailExchange(line, servo::ServoAddress{*check.failedId, bitRate}, check.status, check.systemError);
    if (check.checkWordsFailedId)
        FailCheckWords(line, {*check.checkWordsFailedId, bitRate}, servo::CheckWordsMoveRefusal());
    if (check.refusal)
        FailUsage(*check.refusal + "; nothing was sent");
}

void CheckGroupOrFail(const servo::OpenedLine& line, int bitRate, const servo::motion::GroupMoveResult& result)
{
    // The check precedes the move, so its failure is told first; result.failedId then names a
    // servo that failed in the move itself.
    CheckLineOrFail(line, bitRate, result.check);
    if (result.failedId)
        FailExchange(line, servo::ServoAddress{*result.failedId, bitRate}, result.status, result.systemError);
}

}  // namespace torvane::cli
