#pragma once
// Setting a robot up from servos fresh from the factory (which all leave it
// with one ID and rate), one servo at a time, through a conversation with the
// person connecting them (Conversation.h).
//
// The joints come in the robot file's order (or those asked for, in that
// order). A joint in place (its servo answers at its ID and rate) is told and
// skipped, so a run that stopped is resumed by running it again. For the next
// joint the person is asked to connect its servo ("Connect the servo for
// left_knee to line legs (COM9) and press Enter"); its line is then surveyed
// at every rate (RobotCheck.h) and exactly one servo must answer there that
// is no joint's: at any ID and rate. None: said so, and asked again; several:
// refused, listing them. It gets the joint's ID, then the joint's rate,
// through the tasks' ID and rate changes and their safety rules (IdChange.h,
// RateChange.h), and must answer at its new address.
//
// An ID write reaches every servo at its rate: with placed joints at the new
// servo's rate, or when nothing but the placed joints answers (a new servo at
// the ID and rate of one of them cannot be told apart from it), the person is
// asked for the new servo alone on the line; a servo that then answers alone
// is taken as the new one, even at a placed joint's address (nothing on the
// line can tell the two apart: the person's Enter does). Two new servos at
// one ID and rate answer as one: only connecting one at a time keeps them
// apart. A servo at a joint's ID but at another rate, while that joint is not
// in place, is a set-up stopped between its two writes: it is named, and the
// rate written once the person presses Enter.
//
// Stopping: `stop` is asked before every frame up to the ID write and after
// the rate write, never between the two, and after every reply of the
// conversation. Input ending ends the set-up as a failure naming the joint it
// reached. An ID write goes only to the one new servo the survey showed, and
// only while no other servo answers at its rate.
//
// `lines` are the robot's, opened from its file (RobotLines.h). Threads: the
// caller's, one line at a time; `stop` is called on it. Time-outs: each
// line's rules; the conversation waits as long as the person takes.
#include <optional>
#include <string>
#include <vector>

#include "robot/Conversation.h"
#include "robot/Robot.h"
#include "robot/RobotLines.h"
#include "servo/Status.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::robot {

struct SetupRequest {
    std::vector<std::string> joints;  // none: every joint
};

enum class SetupEnd {
    Done,  // every joint asked for is in place
    Stopped,  // the stop request, before an ID write or after a rate write
    InputEnded,  // no Enter could come any more
    Refused,  // nothing was written to the joint it reached: `problem` says why
    Failed,  // an exchange failed or a servo did not take its address: `status`
};

struct SetupReport {
    SetupEnd end = SetupEnd::Done;
    std::vector<std::string> placed;  // given their address in this run, in order
    std::vector<std::string> skipped;  // found in place
    std::string joint;  // where it ended, unless Done
    std::string problem;  // Refused, Failed and InputEnded: the sentence for the person
    // Refused: WrongAnswer for servos in the way, InvalidValue for a request
    // naming no joint; Failed: the failing exchange's.
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
    std::vector<session::ServoAddress> answering;  // Refused for several new servos: each of them

    bool ok() const { return end == SetupEnd::Done; }
};

SetupReport SetUpRobot(const Robot& robot, RobotLines& lines, Conversation& conversation,
                       const SetupRequest& request = {}, const tasks::StopRequest& stop = {});

}  // namespace torvane::robot
