#include "servo/tasks/ServoSearch.h"

#include <vector>

#include "servo/Commands.h"
#include "servo/Frames.h"
#include "servo/RateTable.h"

namespace torvane::servo {
namespace {

std::vector<int> RatesToTry(const std::optional<int>& bitRate)
{
    if (bitRate)
        return {*bitRate};
    std::vector<int> rates;
    for (const LineRate& rate : kRateTable)
        rates.push_back(rate.bitsPerSecond);
    return rates;
}

bool IsPortFailure(Status status)
{
    return status == Status::PortClosed || status == Status::PortGone || status == Status::PortError ||
           status == Status::Busy;
}

ServoSearch Found(int id, int bitRate) { return {Status::Ok, 0, {id, bitRate}, ""}; }

ServoSearch Missed(Status status, int systemError, std::string problem)
{
    return {status, systemError, {0, 0}, std::move(problem)};
}

// The ID read at one rate, under one hold of the line.
Result<int> ReadIdAt(ServoSession& session, int bitRate)
{
    const LineHold hold = session.Line().Hold();
    if (!hold)
        return {Status::Busy};
    if (const PortResult set = session.Line().SetBitRate(bitRate); !set.ok())
        return {set.status, 0, set.systemError};
    return ReadServoId(session.Line());
}

ServoSearch FindRateOf(ServoSession& session, int id)
{
    Result<int> last{Status::NoAnswer};
    for (const int rate : RatesToTry(std::nullopt)) {
        last = session.ReadStretch({id, rate});
        if (last.ok())
            return Found(id, rate);
        if (IsPortFailure(last.status))
            break;
    }
    return Missed(last.status, last.systemError,
                  "servo " + std::to_string(id) + " did not answer at " + RatesText(std::nullopt));
}

ServoSearch FindTheOnlyServo(ServoSession& session, const std::vector<int>& rates, const std::optional<int>& askedRate)
{
    Result<int> answer{Status::NoAnswer};
    for (const int rate : rates) {
        answer = ReadIdAt(session, rate);
        if (IsPortFailure(answer.status))
            break;
        if (!answer.ok())
            continue;
        const int id = IdOfAnswer(answer.value);
        const Result<int> confirmed = session.ReadStretch({id, rate});
        if (confirmed.ok())
            return Found(id, rate);
        if (IsPortFailure(confirmed.status))
            return Missed(confirmed.status, confirmed.systemError, "");
        return Missed(Status::WrongAnswer, 0,
                      "the ID read at " + std::to_string(rate) +
                              " bit/s was answered, but no servo answers to the ID it told (" + std::to_string(id) +
                              "): several servos on the line? Name the ID (a scan lists them)");
    }
    return Missed(answer.status, answer.systemError, "no servo answered the ID read at " + RatesText(askedRate));
}

}  // namespace

std::string RatesText(const std::optional<int>& bitRate)
{
    if (bitRate)
        return std::to_string(*bitRate) + " bit/s";
    std::string text;
    for (std::size_t i = 0; i < kRateTable.size(); ++i) {
        const char* joint = i == 0 ? "" : (i + 1 == kRateTable.size() ? " or " : ", ");
        text += joint + std::to_string(kRateTable[i].bitsPerSecond);
    }
    return text + " bit/s";
}

ServoSearch FindServo(ServoSession& session, const ServoQuery& query)
{
    if (query.id && query.bitRate)
        return Found(*query.id, *query.bitRate);
    if (query.id)
        return FindRateOf(session, *query.id);
    return FindTheOnlyServo(session, RatesToTry(query.bitRate), query.bitRate);
}

}  // namespace torvane::servo
