#pragma once
// Finding the servo a command addresses when its ID or its rate is not given.
//
//   ID and rate given   used as they are; nothing is sent.
//   ID given            a harmless read (the live stretch) addressed to that
//                       ID at 115200, 625000, 1250000 bit/s in turn; the first
//                       rate that answers is the servo's.
//   no ID               the ID read, which every servo answers, at the given
//                       rate or at each rate in turn; then the same harmless
//                       read addressed to the ID it told. When two servos
//                       answer the ID read at once their answers mix, so the
//                       read to the mixed ID goes unanswered: that is told
//                       as several servos on the line, not as a servo found.
//
// Threads and time-outs: those of the session's operations it runs.
#include <optional>
#include <string>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"

namespace torvane::servo {

struct ServoQuery {
    std::optional<int> id;  // 0..31
    std::optional<int> bitRate;  // a rate of the rate table
};

struct ServoSearch {
    Status status = Status::Ok;  // Ok, or the last failing read's (the port's, when it failed)
    int systemError = 0;
    ServoAddress servo{0, 0};  // when ok()
    std::string problem;  // what was tried ("no servo answered ... at 115200, ..."); empty
            // when the status says it all (the port failed)

    bool ok() const { return status == Status::Ok; }
};

ServoSearch FindServo(ServoSession& session, const ServoQuery& query);

// "115200, 625000 or 1250000 bit/s", or "115200 bit/s" for one rate.
std::string RatesText(const std::optional<int>& bitRate);

}  // namespace torvane::servo
