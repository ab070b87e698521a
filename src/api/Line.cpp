/*
 * Opens a servo line and runs scans and searches on it, turning the core's reports into public
 * values and its failures into thrown errors. Rates and IDs are checked before the port is used.
 * Scans and searches then hold the line through LineState::Use(), so a Close() from another thread
 * waits for them. The servos handed out get the same shared state as the Line, which is why
 * closing is an explicit step and not left to the last reference. A Line that was moved from has
 * no state and counts as closed.
 */
#include <algorithm>
#include <utility>

#include "Checks.h"
#include "Conversions.h"
#include "LineImpl.h"
#include "Throw.h"
#include "servo/Frames.h"
#include "servo/session/FailureWords.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/Line.hpp"

namespace torvane {
namespace {

using servo::Status;

constexpr auto kLongestTimeout = std::chrono::seconds(60);

tasks::LineRequest RequestOf(const std::string& port, const LineOptions& options)
{
    // A std::string can hold a zero byte, where a C-style name would end: "COM9" followed by a
    // zero and more text would pass for "COM9".
    if (port.find('\0') != std::string::npos)
        api::ThrowInvalidValue("a port is named like \"COM9\" or by a device path such as \"/dev/ttyUSB0\"");
    if (options.rate)
        api::CheckedRate(*options.rate);
    // Both bounds are allowed: 1 and 60000 ms pass, 0 and 60001 are refused. A timeout that is not
    // set goes into the request unset.
    if (options.timeout && (*options.timeout < std::chrono::milliseconds(1) || *options.timeout > kLongestTimeout))
        api::ThrowInvalidValue("timeout " + std::to_string(options.timeout->count()) + " ms is outside 1..60000 ms");
    tasks::LineRequest request;
    // An empty name leaves the request's port at its default, so OpenLine sees that none was asked
    // for.
    if (!port.empty())
        request.port = port;
    if (!options.portMapDirectory.empty())
        request.portMapDirectory = options.portMapDirectory;
    request.timeout = options.timeout;
    return request;
}

std::unique_ptr<tasks::OpenedLine> Opened(const std::string& port, const LineOptions& options)
{
    tasks::LineOpening opening = tasks::OpenLine(RequestOf(port, options));
    if (!opening.ok())
        api::ThrowNotOpened(opening);
    return std::move(opening.line);
}

std::vector<int> RatesToScan(const api::LineState& line, const std::vector<int>& rates)
{
    // The caller's rates win and keep their order, then comes the line's own rate, then all of
    // kRates. One bad rate refuses the whole list before anything is sent.
    for (const int rate : rates)
        api::CheckedRate(rate);
    if (!rates.empty())
        return rates;
    if (line.rate)
        return {*line.rate};
    return {kRates.begin(), kRates.end()};
}

// The IDs asked for, each once, in order; none: every ID.
std::vector<int> IdsToScan(std::vector<int> ids)
{
    if (ids.empty())
        return session::EveryId();
    for (const int id : ids)
        api::CheckedId(id);
    std::sort(ids.begin(), ids.end());
    // std::unique drops only neighbours that are equal, so the sort has to come first: {5, 2, 5}
    // becomes {2, 5, 5} and then {2, 5}.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::string RateList(const std::vector<int>& rates)
{
    // The unit is added once, after the joined numbers: 9600 and 19200 give "9600, 19200 bit/s".
    std::string text;
    for (const int rate : rates)
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text + " bit/s";
}

FoundServo PublicFound(const std::string& port, const session::FoundServo& found)
{
    // ValuesOf gets the port and address along with the block. A servo reported without a block
    // gets nullopt, which callers can tell from a block that was read.
    const session::ServoAddress address{found.id, found.bitRate};
    return {found.id, found.bitRate, found.stretch,
            found.block ? std::optional(api::ValuesOf(*found.block, port, address)) : std::nullopt};
}

// What the scan skipped or could not read, as data and as sentences.
void NoteScan(const std::string& port, const session::ScanReport& report, ScanResult& result)
{
    for (const session::RefusedRate& refused : report.refusedRates) {
        result.skippedRates.push_back({refused.bitRate, api::SystemError(refused.systemError)});
        result.warnings.push_back(port + " cannot run " + std::to_string(refused.bitRate) + " bit/s (" +
                                  servo::Describe(Status::PortError, refused.systemError) + "): that rate was skipped");
    }
    for (const session::BadProbe& bad : report.badProbes) {
        result.badProbes.push_back({bad.id, bad.bitRate, session::StatusWord(bad.status)});
        result.warnings.push_back("ID " + std::to_string(bad.id) + " at " + std::to_string(bad.bitRate) +
                                  " bit/s answered badly (" + servo::Describe(bad.status) + ")");
    }
}

// A scan that could run no rate, or got no echo at one, tells nothing of the servos.
void ThrowIfTheLineFailed(const std::string& port, const session::ScanRequest& request,
                          const session::ScanReport& report)
{
    // The sizes are equal only when every rate asked for was refused. With 2 of 3 refused the scan
    // still counts, and the refusals stay warnings in the result.
    if (!report.refusedRates.empty() && report.refusedRates.size() == request.bitRates.size()) {
        std::vector<int> refused;
        for (const session::RefusedRate& rate : report.refusedRates)
            refused.push_back(rate.bitRate);
        ThrowError({.kind = ErrorKind::PortError,
                    .status = session::StatusWord(Status::PortError),
                    .problem = port + " cannot run any rate of the scan (" + RateList(refused) + ")",
                    .remedy = "is it the servo line's adapter?",
                    .port = port,
                    .code = api::SystemError(report.refusedRates.back().systemError)});
    }
    // Handled before the general failure below, which would also match but could not list the
    // rates that got no echo. No servo address is given, since the fault belongs to the line.
    if (report.status == Status::NoEcho)
        api::ThrowExchangeFailure(port, std::nullopt, report.status, report.systemError,
                                  servo::Describe(Status::NoEcho) + " (no probe at " +
                                          RateList(report.ratesWithoutEcho) + " got its echo)");
    if (report.status != Status::Ok)
        api::ThrowExchangeFailure(port, std::nullopt, report.status, report.systemError);
}

using SearchFor = tasks::ServoSearch (*)(session::ServoSession&, const tasks::ServoQuery&, const tasks::StopRequest&);

// The servo a search finds by what is known of it, or the search's failure thrown.
session::ServoAddress Search(api::LineState* state, SearchFor search, std::optional<int> id, std::optional<int> rate)
{
    // The state is null for a Line that was moved from, so there is no port name to give.
    if (!state)
        api::ThrowLineClosed({});
    // Built before the line is taken, so a bad ID or rate throws without starting a use. A rate
    // given by the caller wins over the line's own, which may be empty too.
    const tasks::ServoQuery query{id ? std::optional(api::CheckedId(*id)) : std::nullopt,
                                  rate ? std::optional(api::CheckedRate(*rate)) : state->rate};
    // Held until the function returns or throws, so another thread's Close() cannot let the port
    // go during the search.
    const auto line = state->Use();
    const tasks::ServoSearch found = search(line->Session(), query, state->StopRequest());
    // Comes first, so that a stopped search is not reported as a failed one.
    state->ThrowIfStopped(found.end == tasks::SearchEnd::Stopped);
    if (found.end == tasks::SearchEnd::SeveralServos)
        api::ThrowSeveralServos(state->port, found.answering);
    if (found.ok())
        return found.servo;
    // A bit rate of 0 means that the search has no servo address to report.
    const bool addressed = found.end == tasks::SearchEnd::Failed && found.servo.bitRate != 0;
    // ThrowExchangeFailure builds the error, and the catch below only adds to it what the caller
    // asked for. Port errors pass through unchanged, as they concern no single servo.
    try {
        api::ThrowExchangeFailure(state->port, addressed ? std::optional(found.servo) : std::nullopt, found.status,
                                  found.systemError, found.problem);
    } catch (const Error& failure) {
        // A servo asked for by ID is named by what was asked when the
        // search found no rate of its own to name.
        if (addressed || !query.id || failure.kind() == ErrorKind::PortError)
            throw;
        // A copy, because the caught error is const. Everything but the ID and rate stays as it
        // was built.
        ErrorFields named = failure.fields();
        named.id = query.id;
        named.rate = query.bitRate;
        ThrowError(std::move(named));
    }
}

}  // namespace

// Opened() also checks options.rate, so the rate kept in the state has passed CheckedRate. If
// opening throws, no state is made.
Line::Line(const std::string& port, LineOptions options)
    : impl_(std::make_shared<Impl>(Opened(port, options), options.rate, options.stop))
{}

// Leaves the other Line with a null impl_, which the other methods take to mean closed.
Line::Line(Line&& other) noexcept : impl_(std::move(other.impl_)) {}

Line& Line::operator=(Line&& other) noexcept
{
    // Without this test, assigning a Line to itself would close it. The old line is closed
    // explicitly because its servos may still hold the state, and dropping impl_ alone would then
    // leave the port open.
    if (this != &other) {
        Close();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

// Closes even while servos still share the state; their later operations then fail at Use().
Line::~Line() { Close(); }

const std::string& Line::port() const
{
    // Static because a reference is returned, which must stay valid after the call.
    static const std::string none;
    return impl_ ? impl_->port : none;
}

const std::string& Line::device() const
{
    static const std::string none;
    return impl_ ? impl_->device : none;
}

std::optional<int> Line::rate() const { return impl_ ? impl_->rate : std::nullopt; }

bool Line::closed() const { return !impl_ || impl_->Closed(); }

void Line::Close()
{
    if (impl_)
        impl_->Close();
}

ScanResult Line::Scan(const ScanOptions& options)
{
    if (!impl_)
        api::ThrowLineClosed({});
    api::LineState& state = *impl_;
    session::ScanRequest request;
    request.bitRates = RatesToScan(state, options.rates);
    request.ids = IdsToScan(options.ids);
    request.readBlock = options.read;
    ScanResult result;
    const auto stop = state.StopRequest();
    // Lives outside the callback because the progress report points into it. The pointer is good
    // only until the next report replaces the value.
    std::optional<FoundServo> found;
    request.progress = [&](const session::ScanProgress& progress) {
        // The line's stop request is asked before the caller's progress function, so that function
        // is not called again once a stop is seen.
        if (stop())
            return false;
        if (!options.progress)
            return true;
        found = progress.found ? std::optional(PublicFound(state.port, *progress.found)) : std::nullopt;
        const bool goOn = options.progress(
                {progress.done, progress.total, progress.id, progress.bitRate, found ? &*found : nullptr});
        // Marks a stop made by the progress function, to tell it from one by the line's stop
        // request.
        result.stopped = !goOn;
        return goOn;
    };
    const auto line = state.Use();
    const session::ScanReport report = session::ScanLine(line->Session(), request);
    // Only a stop that did not come from the progress function throws. When that function returns
    // false, Scan returns normally with stopped set and the servos found so far, unless the line
    // itself failed.
    state.ThrowIfStopped(report.stopped && !result.stopped);
    NoteScan(state.port, report, result);
    ThrowIfTheLineFailed(state.port, request, report);
    for (const session::FoundServo& each : report.found)
        result.servos.push_back(PublicFound(state.port, each));
    return result;
}

Servo Line::ServoAt(std::optional<int> id, std::optional<int> rate)
{
    // Search accepts a null state and throws for it. Its hold on the line ends when it returns, so
    // the line may already be closed when the Servo is first used.
    const session::ServoAddress found = Search(impl_.get(), tasks::FindServo, id, rate);
    return Servo(impl_, found.id, found.bitRate);
}

Servo Line::AnsweringServo(std::optional<int> id, std::optional<int> rate)
{
    // Differs from ServoAt only in the core search passed in; checks, stops and failures take the
    // same path.
    const session::ServoAddress found = Search(impl_.get(), tasks::FindAnsweringServo, id, rate);
    return Servo(impl_, found.id, found.bitRate);
}

}  // namespace torvane
