#pragma once
// Finding the servo a command addresses when its ID or its rate is not given,
// and acting on it only when the line leaves no doubt which servo that is.
//
//   ID and rate given   used as they are; nothing is sent (FindServo), or
//                       the harmless read to that servo, which must answer
//                       (FindAnsweringServo: for whatever reports the servo).
//   ID given            a harmless read (the live stretch) addressed to that
//                       ID at the given rate, or at 115200, 625000 and
//                       1250000 bit/s: exactly one rate must answer.
//   no ID               the ID read at the given rate or at each rate (every
//                       servo answers it, so a silent rate holds no servo),
//                       then a scan of every ID at each rate that answered:
//                       exactly one servo must answer. Two servos answering
//                       the ID read at once read as the AND of their answers,
//                       a valid-looking third ID; the scan sees both.
//
// Several servos where one was meant end the search before anything is
// written, listing them. What no host can tell: two servos with one ID at one
// rate answer every command at once, and the AND of two well-formed answers
// is well-formed; they look like one servo (only one servo at a time on the
// line finds them).
//
// Stopping: `stop` is asked before every frame the search sends; when it
// says true the search ends there, with nothing more sent.
// Threads and time-outs: those of the session's operations it runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "servo/Status.h"
#include "servo/session/ServoSession.h"

namespace torvane::tasks {

// Asked between two frames; true ends the work there (Ctrl+C).
using StopRequest = std::function<bool()>;

struct ServoQuery {
    std::optional<int> id;  // 0..31
    std::optional<int> bitRate;  // a rate of the rate table
};

enum class SearchEnd {
    Found,
    NoServo,  // nothing answered: status NoAnswer
    SeveralServos,  // `answering` lists them; nothing was written
    Stopped,  // the stop request said so; nothing more was sent
    Failed,  // the port or a garbled answer: `status` says which
};

struct ServoSearch {
    SearchEnd end = SearchEnd::Found;
    servo::Status status = servo::Status::Ok;  // Ok when found; else the failing read's
    int systemError = 0;
    session::ServoAddress servo{0, 0};  // when ok(); the servo addressed when a read to it failed
    std::string problem;  // what was tried ("servo 4 did not answer at ..."); empty
            // when the status says it all (the port failed)
    std::vector<session::ServoAddress> answering;  // SeveralServos: each servo that answered
    bool heard = false;  // Found, and the servo answered in this search (not only addressed)

    bool ok() const { return end == SearchEnd::Found; }
};

ServoSearch FindServo(session::ServoSession& session, const ServoQuery& query, const StopRequest& stop = {});
// As FindServo, but Found only once the servo answered in this search: with
// ID and rate given, the harmless read goes to that servo (NoServo when it
// stays silent). What tells a user a servo is there must have heard it.
ServoSearch FindAnsweringServo(session::ServoSession& session, const ServoQuery& query, const StopRequest& stop = {});

// "115200, 625000 or 1250000 bit/s", or "115200 bit/s" for one rate.
std::string RatesText(const std::optional<int>& bitRate);

// "3 @ 115200, 17 @ 625000, 30 @ 1250000"
std::string ServoListText(const std::vector<session::ServoAddress>& servos);

// "the ID read was answered at 115200 bit/s, but no ID 0..31 answers there:
// a device that is no servo, or noise on the line?"
std::string NoIdAnswersText(const std::vector<int>& rates);

// "3 servos answer on COM9: 3 @ 115200, 17 @ 625000": the start of the
// refusal; each front end adds how its user chooses one.
std::string SeveralServosText(const std::string& port, const std::vector<session::ServoAddress>& servos);

// Whether `stop` asks to stop (an empty one never does).
bool StopAsked(const StopRequest& stop);

}  // namespace torvane::tasks
