#include <algorithm>
#include <utility>

#include "api/Failures.h"
#include "LineState.h"
#include "servo/Frames.h"
#include "servo/session/FailureWords.h"
#include "servo/session/LineScan.h"
#include "servo/tasks/ParameterAssignments.h"
#include "servo/tasks/ServoSearch.h"
#include "torvane/torvane.hpp"

namespace torvane {
namespace {

using servo::Status;

constexpr auto kLongestTimeout = std::chrono::seconds(60);

// Why no port was chosen, with the hint the front end's user needs.
[[noreturn]] void ThrowNoChoice(const servo::LineOpening& opening, const api::Wording& words)
{
    if (opening.problem == servo::LineProblem::NoPort)
        throw PortError(ErrorKind::PortError,
                        servo::NoPortText() + ", or name a device: " + words.openLine + "(\"/dev/ttyUSB0\")",
                        "no-port");
    const auto openable = servo::OpenablePort(opening.ports);
    throw PortError(ErrorKind::PortError,
                    servo::SeveralPortsText(opening.ports) + ": name one" +
                            (openable ? ", e.g. " + words.openLine + "(\"" + *openable + "\")" : ""),
                    "several-ports");
}

servo::LineRequest RequestOf(const std::string& port, const LineOptions& options)
{
    if (port.find('\0') != std::string::npos)
        api::ThrowInvalidValue("a port is named like \"COM9\" or by a device path such as \"/dev/ttyUSB0\"");
    if (options.rate)
        api::CheckedRate(*options.rate);
    if (options.timeout && (*options.timeout < std::chrono::milliseconds(1) || *options.timeout > kLongestTimeout))
        api::ThrowInvalidValue("timeout " + std::to_string(options.timeout->count()) + " ms is outside 1..60000 ms");
    servo::LineRequest request;
    if (!port.empty())
        request.port = port;
    if (!options.portMapDirectory.empty())
        request.portMapDirectory = options.portMapDirectory;
    request.timeout = options.timeout;
    return request;
}

std::vector<int> RatesToScan(const LineState& line, const std::vector<int>& rates)
{
    for (const int rate : rates)
        api::CheckedRate(rate);
    if (!rates.empty())
        return rates;
    if (line.rate)
        return {*line.rate};
    std::vector<int> all;
    for (const servo::LineRate& rate : servo::kRateTable)
        all.push_back(rate.bitsPerSecond);
    return all;
}

// The IDs asked for, each once, in order; none: every ID.
std::vector<int> IdsToScan(std::vector<int> ids)
{
    if (ids.empty())
        return servo::EveryId();
    for (const int id : ids)
        api::CheckedId(id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void NoteScan(const std::string& port, const servo::ScanReport& report, std::vector<std::string>& warnings)
{
    for (const servo::RefusedRate& refused : report.refusedRates)
        warnings.push_back(port + " cannot run " + std::to_string(refused.bitRate) + " bit/s (" +
                           servo::Describe(Status::PortError, refused.systemError) + "): that rate was skipped");
    for (const servo::BadProbe& bad : report.badProbes)
        warnings.push_back("ID " + std::to_string(bad.id) + " at " + std::to_string(bad.bitRate) +
                           " bit/s answered badly (" + servo::Describe(bad.status) + ")");
}

}  // namespace

BlockValues ValuesOf(const servo::ParameterBlock& block)
{
    BlockValues values;
    for (const servo::Parameter& parameter : servo::kParameters)
        values.values[std::string(parameter.name)] = servo::DecodeParameter(block, parameter);
    values.checkWordsPass = servo::IsBlockWritable(block);
    return values;
}

Line::Line(const std::string& port, LineOptions options) : Line(port, std::move(options), api::Wording{}) {}

Line::Line(const std::string& port, LineOptions options, const api::Wording& wording)
    : state_(std::make_shared<LineState>())
{
    const servo::LineRequest request = RequestOf(port, options);
    servo::LineOpening opening = servo::OpenLine(request);
    if (!opening.ok() && opening.problem != servo::LineProblem::OpenFailed)
        ThrowNoChoice(opening, wording);
    if (!opening.ok())
        throw PortError(ErrorKind::PortError, opening.message, servo::OpenFailureStatus(opening.systemError),
                        {opening.port, std::nullopt, std::nullopt});
    state_->opened = std::move(opening.line);
    state_->port = state_->opened->PortName();
    state_->device = state_->opened->DevicePath();
    state_->rate = options.rate;
    state_->words = wording;
    state_->stop = std::move(options.stop);
}

const std::string& Line::port() const { return state_->port; }

const std::string& Line::device() const { return state_->device; }

std::optional<int> Line::rate() const { return state_->rate; }

bool Line::closed() const { return state_->Closed(); }

void Line::Close() { state_->Close(); }

ScanResult Line::Scan(const ScanOptions& options)
{
    servo::ScanRequest request;
    request.bitRates = RatesToScan(*state_, options.rates);
    request.ids = IdsToScan(options.ids);
    request.readBlock = options.read;
    request.progress = [stop = state_->StopRequest()](const servo::ScanProgress&) { return !stop(); };
    const auto line = state_->Use();
    const servo::ScanReport report = servo::ScanLine(line->Session(), request);
    ScanResult result;
    state_->ThrowIfStopped(report.stopped);
    NoteScan(state_->port, report, result.warnings);
    if (report.status != Status::Ok)
        api::ThrowExchangeFailure(*state_, std::nullopt, report.status, report.systemError);
    for (const servo::FoundServo& found : report.found)
        result.servos.push_back({found.id, found.bitRate, found.stretch,
                                 found.block ? std::optional(ValuesOf(*found.block)) : std::nullopt});
    return result;
}

Servo Line::ServoAt(std::optional<int> id, std::optional<int> rate)
{
    const servo::ServoQuery query{id ? std::optional(api::CheckedId(*id)) : std::nullopt,
                                  rate ? std::optional(api::CheckedRate(*rate)) : state_->rate};
    const auto line = state_->Use();
    const servo::ServoSearch search = servo::FindServo(line->Session(), query, state_->StopRequest());
    state_->ThrowIfStopped(search.end == servo::SearchEnd::Stopped);
    if (search.end == servo::SearchEnd::SeveralServos)
        api::ThrowSeveralServos(*state_, search.answering);
    if (!search.ok()) {
        const bool addressed = search.end == servo::SearchEnd::Failed && search.servo.bitRate != 0;
        try {
            api::ThrowExchangeFailure(*state_, addressed ? std::optional(search.servo) : std::nullopt, search.status,
                                      search.systemError, search.problem);
        } catch (const Error& failure) {
            // A servo asked for by ID is named by what was asked when the
            // search found no rate of its own to name.
            if (addressed || !query.id || failure.kind() == ErrorKind::PortError)
                throw;
            ThrowError(failure.kind(), failure.what(), failure.status(), {state_->port, query.id, query.bitRate},
                       failure.remedy());
        }
    }
    return Servo(state_, search.servo.id, search.servo.bitRate);
}

}  // namespace torvane
