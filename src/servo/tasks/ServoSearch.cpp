/*
 * Finds the servo a command is meant for, as an ID and a bit rate. A query with both is taken at
 * its word by FindServo and nothing is sent. With an ID alone, that ID is read at each candidate
 * rate; without one, a plain ID read first picks out the rates in use and a scan then looks for
 * the IDs there. Both ways end in a ServoSearch that holds one servo, several, none, a failure or
 * a stop, and both ask the stop request before each rate.
 */
#include "servo/tasks/ServoSearch.h"

#include <variant>
#include <vector>

#include "servo/Commands.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"
#include "servo/session/FailureWords.h"
#include "servo/session/LineScan.h"

namespace torvane::tasks {

using servo::kRateTable;
using servo::Result;
using servo::Status;
using session::ServoAddress;
using session::ServoSession;

namespace {

// An asked rate is used as it is, even if the table lacks it. Otherwise the table's order is the
// order of probing, and so of the servos listed in FindRatesOf.
std::vector<int> RatesToTry(const std::optional<int>& bitRate)
{
    if (bitRate)
        return {*bitRate};
    std::vector<int> rates;
    for (const servo::LineRate& rate : kRateTable)
        rates.push_back(rate.bitsPerSecond);
    return rates;
}

// `heard`: the servo answered in this search.
ServoSearch Found(ServoAddress servo, bool heard) { return {SearchEnd::Found, Status::Ok, 0, servo, "", {}, heard}; }

// The default address {0, 0} stands for a result about no single servo; FindRatesOf passes the ID
// and rate of the read that failed.
ServoSearch Ended(SearchEnd end, Status status, int systemError, std::string problem, ServoAddress servo = {0, 0})
{
    return {end, status, systemError, servo, std::move(problem), {}};
}

ServoSearch Stopped() { return Ended(SearchEnd::Stopped, Status::Ok, 0, ""); }

ServoSearch Several(std::vector<ServoAddress> answering)
{
    ServoSearch search = Ended(SearchEnd::SeveralServos, Status::WrongAnswer, 0, "");
    search.answering = std::move(answering);
    return search;
}

// "115200 and 625000 bit/s"
std::string RateListText(const std::vector<int>& rates)
{
    std::string text;
    for (std::size_t i = 0; i < rates.size(); ++i)
        text += (i == 0 ? "" : (i + 1 == rates.size() ? " and " : ", ")) + std::to_string(rates[i]);
    return text + " bit/s";
}

// The ID read at one rate, under one hold of the line.
Result<int> ReadIdAt(ServoSession& session, int bitRate)
{
    // The hold spans both the rate change and the read, so no other user of the line can set
    // another rate in between. Without it the result is Busy and nothing is sent.
    const servo::LineHold hold = session.Line().Hold();
    if (!hold)
        return {Status::Busy};
    if (const servo::PortResult set = session.Line().SetBitRate(bitRate); !set.ok())
        return {set.status, 0, set.systemError};
    return servo::ReadServoId(session.Line());
}

// The search does not stop at the first answer, because servos with the same ID may sit at
// different rates: ID 3 answering at both 115200 and 625000 ends as SeveralServos. Only silence
// moves on to the next rate; another failure ends the search, since it leaves open whether a servo
// is there.
ServoSearch FindRatesOf(ServoSession& session, int id, const std::optional<int>& askedRate, const StopRequest& stop)
{
    std::vector<ServoAddress> answering;
    for (const int rate : RatesToTry(askedRate)) {
        if (StopAsked(stop))
            return Stopped();
        const Result<int> stretch = session.ReadStretch({id, rate});
        if (stretch.ok())
            answering.push_back({id, rate});
        else if (stretch.status != Status::NoAnswer)
            return Ended(SearchEnd::Failed, stretch.status, stretch.systemError, "", {id, rate});
    }
    if (answering.size() > 1)
        return Several(std::move(answering));
    if (answering.empty())
        return Ended(SearchEnd::NoServo, Status::NoAnswer, 0,
                     "servo " + std::to_string(id) + " did not answer at " + RatesText(askedRate));
    return Found(answering.front(), true);
}

// The rates where something answers the ID read: a silent rate holds no servo.
std::variant<std::vector<int>, ServoSearch> RatesInUse(ServoSession& session, const std::optional<int>& askedRate,
                                                       const StopRequest& stop)
{
    std::vector<int> inUse;
    for (const int rate : RatesToTry(askedRate)) {
        if (StopAsked(stop))
            return Stopped();
        const Result<int> answer = ReadIdAt(session, rate);
        // These failures say nothing about the rate, so the search ends instead of counting it as
        // silent or in use.
        if (session::IsPortFailure(answer.status) || answer.status == Status::Busy)
            return Ended(SearchEnd::Failed, answer.status, answer.systemError, "");
        // A wrong answer counts as in use too: several servos replying at once can spoil the
        // reply, and the scan sorts them out later.
        if (answer.status != Status::NoAnswer)
            inUse.push_back(rate);
    }
    return inUse;
}

ServoSearch FindTheOnlyServo(ServoSession& session, const std::optional<int>& askedRate, const StopRequest& stop)
{
    const auto inUse = RatesInUse(session, askedRate, stop);
    if (const auto* ended = std::get_if<ServoSearch>(&inUse))
        return *ended;
    const std::vector<int>& rates = std::get<std::vector<int>>(inUse);
    if (rates.empty())
        return Ended(SearchEnd::NoServo, Status::NoAnswer, 0,
                     "no servo answered the ID read at " + RatesText(askedRate));
    if (StopAsked(stop))
        return Stopped();
    session::ScanRequest everyId;
    // Scanning only the rates that answered spares the time-outs of every ID at a silent rate.
    everyId.bitRates = rates;
    // Returning false ends the scan. The lambda holds stop by reference, which is sound because
    // the request does not outlive this call.
    everyId.progress = [&stop](const session::ScanProgress&) { return !StopAsked(stop); };
    const session::ScanReport scan = session::ScanLine(session, everyId);
    // Tested before the status and the servos found, since a list cut short could make one of
    // several servos look like the only one.
    if (scan.stopped)
        return Stopped();
    if (scan.status != Status::Ok)
        return Ended(SearchEnd::Failed, scan.status, scan.systemError, "");
    std::vector<ServoAddress> answering;
    for (const session::FoundServo& found : scan.found)
        answering.push_back({found.id, found.bitRate});
    if (answering.size() > 1)
        return Several(std::move(answering));
    // Ends as Failed with WrongAnswer, not as NoServo: something did answer the ID read, so the
    // line is not silent.
    if (answering.empty())
        return Ended(SearchEnd::Failed, Status::WrongAnswer, 0, NoIdAnswersText(rates));
    return Found(answering.front(), true);
}

}  // namespace

std::string RatesText(const std::optional<int>& bitRate)
{
    if (bitRate)
        return std::to_string(*bitRate) + " bit/s";
    std::string text;
    // Three rates a, b and c read "a, b or c bit/s". The test for the first entry comes first, so
    // a single rate gets no joint.
    for (std::size_t i = 0; i < kRateTable.size(); ++i) {
        const char* joint = i == 0 ? "" : (i + 1 == kRateTable.size() ? " or " : ", ");
        text += joint + std::to_string(kRateTable[i].bitsPerSecond);
    }
    return text + " bit/s";
}

std::string NoIdAnswersText(const std::vector<int>& rates)
{
    return "the ID read was answered at " + RateListText(rates) +
           ", but no ID 0..31 answers there: a device that is no servo, or noise on the line?";
}

// Servo 3 at 115200 and servo 7 at 625000 read "3 @ 115200, 7 @ 625000"; an empty list gives empty
// text.
std::string ServoListText(const std::vector<ServoAddress>& servos)
{
    std::string text;
    for (const ServoAddress& servo : servos)
        text += (text.empty() ? "" : ", ") + std::to_string(servo.id) + " @ " + std::to_string(servo.bitRate);
    return text;
}

std::string SeveralServosText(const std::string& port, const std::vector<ServoAddress>& servos)
{
    return std::to_string(servos.size()) + " servos answer on " + port + ": " + ServoListText(servos);
}

// An empty request means never stop, and is tested first because it cannot be called.
bool StopAsked(const StopRequest& stop) { return stop && stop(); }

ServoSearch FindServo(ServoSession& session, const ServoQuery& query, const StopRequest& stop)
{
    // Marked as not heard because nothing was sent: the servo may be absent. A caller that needs
    // proof of an answer uses FindAnsweringServo, which reads even when both parts are given.
    if (query.id && query.bitRate)
        return Found({*query.id, *query.bitRate}, false);
    return FindAnsweringServo(session, query, stop);
}

ServoSearch FindAnsweringServo(ServoSession& session, const ServoQuery& query, const StopRequest& stop)
{
    if (query.id)
        return FindRatesOf(session, *query.id, query.bitRate, stop);
    return FindTheOnlyServo(session, query.bitRate, stop);
}

}  // namespace torvane::tasks
