/*
 * Sets up a robot's joints one after another: each joint's servo gets its ID and then its bit
 * rate, with a person asked to connect servos as needed. For each joint it looks for a servo
 * already at the joint's address, then for one with the right ID at another rate, and only then
 * asks for a new one. Every path that writes ends in FinishRate, which checks that the servo
 * answers at its new address. The steps fill one shared report and return false to end the whole
 * run, so a later joint is not begun after a failure.
 */
#include "robot/RobotSetup.h"

#include <algorithm>

#include "ChosenJoints.h"
#include "robot/RobotCheck.h"
#include "servo/RateTable.h"
#include "servo/Silence.h"
#include "servo/session/FailureWords.h"
#include "servo/tasks/IdChange.h"
#include "servo/tasks/RateChange.h"

namespace torvane::robot {
namespace {

using session::ServoAddress;

using servo::Status;

std::string LineText(const OpenRobotLine& line) { return "line " + line.name + " (" + line.opened->PortName() + ")"; }

std::string AddressText(const ServoAddress& servo)
{
    return "servo " + std::to_string(servo.id) + " at " + std::to_string(servo.bitRate) + " bit/s";
}

// Both parts count: ID 3 at one rate and ID 3 at another are different addresses.
bool SameAddress(const ServoAddress& a, const ServoAddress& b) { return a.id == b.id && a.bitRate == b.bitRate; }

// A servo answering at the address of another joint of the robot, kept with that joint's name for
// the messages.
struct PlacedServo {
    std::string joint;
    ServoAddress servo;
};

std::string PlacedText(const std::vector<PlacedServo>& placed)
{
    std::string text;
    for (const PlacedServo& servo : placed)
        text += (text.empty() ? "" : ", ") + servo.joint + " (" + AddressText(servo.servo) + ")";
    return text;
}

// Why a rate change did not take.
std::string RateChangeProblem(const tasks::RateChange& change)
{
    // The sentence given with the change comes first. Without one, the reason lies in the change
    // itself if the probe did not succeed, and otherwise in its write; FinishRate picks the status
    // it reports by the same rule.
    if (!change.problem.empty())
        return change.problem;
    if (!change.probed())
        return servo::Describe(change.status, change.systemError);
    if (change.write.outcome == session::WriteOutcome::NotWritable)
        return session::CheckWordsRefusal();
    return servo::Describe(change.write.status, change.write.systemError);
}

// Does one set-up run. The report is added to and never reset, so a Setup is good for a single
// Run.
class Setup {
public:
    Setup(const Robot& robot, RobotLines& lines, Conversation& conversation, const tasks::StopRequest& stop)
        : robot_(robot), lines_(lines), conversation_(conversation), stop_(stop)
    {}

    SetupReport Run(const std::vector<std::string>& names)
    {
        const ChosenJoints chosen = ChooseJoints(robot_, names);
        if (chosen.refusal) {
            // Filled in directly rather than through End, which needs a joint to name: here the
            // choice of joints itself was refused, before any line was used.
            report_.end = SetupEnd::Refused;
            report_.problem = *chosen.refusal;
            report_.status = Status::InvalidValue;
            return report_;
        }
        // Nothing sets report_.end on the way through, so a run that finishes every joint returns
        // the value a new SetupReport starts with.
        for (const Joint* joint : chosen.joints)
            if (!SetUp(*joint))
                return report_;
        return report_;
    }

private:
    // Each step returns true to go on with the next joint, false once the
    // report says how the set-up ended.

    bool SetUp(const Joint& joint)
    {
        // Takes for granted that the joint's line is among the open ones; Named gives nullptr for
        // any other name.
        const OpenRobotLine& line = *lines_.Named(joint.declared.line);
        session::ServoSession& session = line.opened->Session();
        const ServoAddress home{joint.declared.id, joint.bitRate};
        if (StopHere(joint))
            return false;
        const servo::Result<int> here = session.ReadStretch(home);
        // A joint whose servo already answers at its address is passed over without a write, so a
        // repeated run goes quickly past the joints that are done.
        if (here.ok()) {
            report_.skipped.push_back(joint.declared.name);
            conversation_.Tell(InPlaceText(joint, line));
            return true;
        }
        // Only silence means that no servo is there. After any other failure it is unknown whether
        // one is, so the set-up ends instead of searching on.
        if (here.status != Status::NoAnswer)
            return Fail(joint, session::ServoSubject(line.opened->PortName(), home), here.status, here.systemError);
        std::vector<ServoAddress> halfway;
        // Looks for the joint's ID at the other rates. If the joint is to have ID 4 at 500000
        // bit/s and an earlier run stopped after the ID write, its servo still answers as ID 4 at
        // its old rate and is found here.
        for (const servo::LineRate& rate : servo::kRateTable) {
            if (rate.bitsPerSecond == joint.bitRate)
                continue;
            if (StopHere(joint))
                return false;
            const ServoAddress elsewhere{joint.declared.id, rate.bitsPerSecond};
            const servo::Result<int> probe = session.ReadStretch(elsewhere);
            if (probe.ok())
                halfway.push_back(elsewhere);
            else if (probe.status != Status::NoAnswer)
                return Fail(joint, session::ServoSubject(line.opened->PortName(), elsewhere), probe.status,
                            probe.systemError);
        }
        // A new servo that is already connected and happens to carry the joint's ID also counts as
        // halfway; it too needs only the rate write.
        return halfway.empty() ? AwaitNewServo(joint, line) : FinishHalfway(joint, line, halfway);
    }

    // Asks for the joint's servo until exactly one new servo answers on its
    // line. Once the person was asked for the new servo alone on the line, a
    // servo answering there alone is taken as the new one, even at the
    // address of a placed joint (it cannot be told apart otherwise).
    bool AwaitNewServo(const Joint& joint, const OpenRobotLine& line)
    {
        const std::string& name = joint.declared.name;
        // WhyAgain changes this between rounds. It selects the prompt and, in the next survey,
        // lets a single servo count as new even at a placed joint's address.
        bool alone = false;
        for (;;) {
            const Reply reply = conversation_.AwaitEnter(
                    alone ? "Connect the servo for " + name + " alone to " + LineText(line) +
                                    ", no other servo on it, and press Enter"
                          : "Connect the servo for " + name + " to " + LineText(line) + " and press Enter");
            // Asked before the reply is looked at, so if a stop was asked for and the input ended
            // too, the run is reported as stopped.
            if (StopHere(joint))
                return false;
            if (reply == Reply::InputEnded)
                return End(SetupEnd::InputEnded, joint,
                           "input ended before the servo for " + name + " was connected; nothing was written to it");
            const std::optional<LineSurvey> survey = Survey(joint, line);
            if (!survey)
                return false;
            // Both conditions are needed: if two servos answer although one alone was asked for,
            // those at joints' addresses are sorted as placed again.
            const Finding found = Sort(joint, line, *survey, alone && survey->found.size() == 1);
            // Comes before the count of new servos: once the joint's own address answers, others
            // on the line do not matter for this joint.
            if (found.home) {
                report_.skipped.push_back(name);
                conversation_.Tell(InPlaceText(joint, line));
                return true;
            }
            // Nothing tells which of several new servos is meant for the joint, so the run ends
            // with their addresses in the report instead of picking one.
            if (found.fresh.size() > 1) {
                report_.answering = found.fresh;
                report_.status = Status::WrongAnswer;
                return End(SetupEnd::Refused, joint,
                           std::to_string(found.fresh.size()) + " new servos answer on " + LineText(line) + " (" +
                                   tasks::ServoListText(found.fresh) + "): connect only the servo for " + name +
                                   "; nothing was written");
            }
            // Past this test exactly one new servo is left, and its ID can be written without
            // reaching a placed joint's servo, so front() below is valid.
            if (const std::optional<std::string> why = WhyAgain(joint, line, found, alone)) {
                conversation_.Tell(*why);
                continue;
            }
            return GiveAddress(joint, line, found.fresh.front());
        }
    }

    // The joint's line surveyed at every rate; empty once the stop, a failure
    // or a garbled answer ended the set-up.
    std::optional<LineSurvey> Survey(const Joint& joint, const OpenRobotLine& line)
    {
        bool stopped = false;
        LineSurvey survey = SurveyRobotLine(line, stop_, stopped);
        // Looked at first, since a stopped survey need not have covered the whole line. End's
        // false is ignored here; the empty result tells the caller that the report is complete.
        if (stopped) {
            End(SetupEnd::Stopped, joint, "");
            return std::nullopt;
        }
        if (survey.failed()) {
            Fail(joint, LineText(line), survey.status, survey.systemError);
            return std::nullopt;
        }
        // One garbled answer rejects the whole survey, even if other servos answered well: the
        // choice of the new servo rests on knowing everything that is on the line. Only the first
        // bad probe is named.
        if (!survey.badProbes.empty()) {
            const session::BadProbe& bad = survey.badProbes.front();
            report_.status = bad.status;
            End(SetupEnd::Refused, joint,
                session::ServoSubject(line.opened->PortName(), {bad.id, bad.bitRate}) + " answers garbled (" +
                        servo::Describe(bad.status) +
                        "), so the servos on the line are not known; nothing was written");
            return std::nullopt;
        }
        return survey;
    }

    // A survey sorted by whose address each servo answers at; each found servo goes to exactly one
    // of the three.
    struct Finding {
        bool home = false;  // the joint's own address answers
        std::vector<PlacedServo> placed;  // at the addresses of placed joints
        std::vector<ServoAddress> fresh;  // at no joint's address: new servos
    };

    // `takenAlone`: the one servo on the line is the new one, wherever it answers.
    Finding Sort(const Joint& joint, const OpenRobotLine& line, const LineSurvey& survey, bool takenAlone) const
    {
        Finding sorted;
        for (const session::FoundServo& found : survey.found) {
            const ServoAddress servo{found.id, found.bitRate};
            // Any joint of the robot can be the owner, whether or not this run has set it up. If
            // joint a has ID 1 and servos 1 and 7 answer at its rate, 1 is placed and 7 is new.
            // With takenAlone a single servo at ID 1 is new, but one at the current joint's own
            // address still counts as home.
            const Joint* owner = JointAt(line.name, servo);
            if (owner == &joint)
                sorted.home = true;
            else if (owner && !takenAlone)
                sorted.placed.push_back({owner->declared.name, servo});
            else
                sorted.fresh.push_back(servo);
        }
        return sorted;
    }

    // Why the person is asked again, with at most one new servo found: none
    // answers, or the placed joints would take its ID write too.
    std::optional<std::string> WhyAgain(const Joint& joint, const OpenRobotLine& line, const Finding& found,
                                        bool& alone) const
    {
        if (found.fresh.empty()) {
            // Asking for the servo alone helps only if placed joints answered, as the new one may
            // be hidden at the address of one of them. If nothing answered, the flag goes back to
            // false and so does the plain prompt.
            alone = !found.placed.empty();
            if (!alone)
                return "No servo answers on " + LineText(line) + ".";
            return "No servo but the placed joints answers on " + LineText(line) + " (" + PlacedText(found.placed) +
                   "): a new servo at the ID and rate of one of them cannot be told apart from it.";
        }
        const ServoAddress& fresh = found.fresh.front();
        // Placed joints at another rate do not hear the write, so only those at the new servo's
        // rate are in the way.
        std::vector<PlacedServo> sharing;
        std::copy_if(found.placed.begin(), found.placed.end(), std::back_inserter(sharing),
                     [&](const PlacedServo& servo) { return servo.servo.bitRate == fresh.bitRate; });
        // If the new servo already has the joint's ID, no ID write is sent and sharing the rate
        // does no harm.
        if (fresh.id == joint.declared.id || sharing.empty())
            return std::nullopt;
        alone = true;
        return "The ID write to the new " + AddressText(fresh) + " would reach " + PlacedText(sharing) +
               " too: every servo at its rate takes it.";
    }

    bool FinishHalfway(const Joint& joint, const OpenRobotLine& line, const std::vector<ServoAddress>& halfway)
    {
        const std::string& name = joint.declared.name;
        // The same ID at several rates means several servos, and nothing shows which is the
        // joint's, so none is written to.
        if (halfway.size() > 1) {
            report_.answering = halfway;
            report_.status = Status::WrongAnswer;
            return End(SetupEnd::Refused, joint,
                       "servos with the ID of " + name + " answer at several rates on " + LineText(line) + " (" +
                               tasks::ServoListText(halfway) + "): connect only the servo for " + name +
                               "; nothing was written");
        }
        const ServoAddress at = halfway.front();
        conversation_.Tell(AddressText(at) + " on " + LineText(line) + " has the ID of " + name +
                           " but not its rate: a set-up stopped between its ID and its rate write.");
        // Nothing has been written yet in this run for the joint: the person confirms before the
        // rate write goes out.
        const Reply reply = conversation_.AwaitEnter("Press Enter to give it " + std::to_string(joint.bitRate) +
                                                     " bit/s and finish " + name);
        // The last time the stop is asked on this path, because FinishRate goes straight to its
        // write.
        if (StopHere(joint))
            return false;
        if (reply == Reply::InputEnded)
            return End(SetupEnd::InputEnded, joint,
                       "input ended before the set-up of " + name + " was finished; its servo keeps ID " +
                               std::to_string(at.id) + " at " + std::to_string(at.bitRate) + " bit/s");
        return FinishRate(joint, line, at);
    }

    bool GiveAddress(const Joint& joint, const OpenRobotLine& line, const ServoAddress& found)
    {
        const std::string& name = joint.declared.name;
        conversation_.Tell(name + ": a new " + AddressText(found) + " on " + LineText(line) + ".");
        // The ID is already right, so only the rate may be left to change.
        if (found.id == joint.declared.id)
            return FinishRate(joint, line, found);
        const tasks::IdChange change =
                tasks::ChangeServoId(line.opened->Session(), {found.id, found.bitRate}, joint.declared.id, stop_);
        // The stop is handed into the ID change, so it can still end the set-up there. Once the
        // change has succeeded, the rate write follows without asking again.
        if (change.stopped)
            return End(SetupEnd::Stopped, joint, "");
        if (!change.ok()) {
            // Passed on so that the report shows which servos answered around the failed ID write.
            // An empty change.problem makes Fail use the status's own words.
            report_.answering = change.answering;
            return Fail(joint, name + ": the ID write to " + AddressText(found), change.status, change.systemError,
                        change.problem);
        }
        conversation_.Tell(name + ": ID " + std::to_string(found.id) + " -> " + std::to_string(joint.declared.id) +
                           " at " + std::to_string(found.bitRate) + " bit/s.");
        // The servo now has its new ID but still its old rate. Found as ID 1 at 1000000 bit/s for
        // a joint with ID 4 at 500000, it is addressed here as ID 4 at 1000000.
        return FinishRate(joint, line, {joint.declared.id, found.bitRate});
    }

    // The servo has the joint's ID at `at`: the rate write (the stop is not
    // asked before it: it never comes between the two writes), then the check
    // that it answers at its new address.
    bool FinishRate(const Joint& joint, const OpenRobotLine& line, const ServoAddress& at)
    {
        const std::string& name = joint.declared.name;
        session::ServoSession& session = line.opened->Session();
        const ServoAddress home{joint.declared.id, joint.bitRate};
        // With the rate already right there is no write, and only the check at the joint's address
        // is left.
        if (at.bitRate != home.bitRate) {
            const tasks::RateChange change = tasks::ChangeServoRate(session, at, home.bitRate);
            // The write's outcome counts only if the probe before it succeeded, so both are
            // tested. The status is set by hand because End leaves it alone.
            if (!change.probed() || change.write.outcome != session::WriteOutcome::Done) {
                report_.status = change.probed() ? change.write.status : change.status;
                report_.systemError = change.probed() ? change.write.systemError : change.systemError;
                return End(SetupEnd::Failed, joint,
                           name + ": " + AddressText(at) + " on " + LineText(line) + " has its ID but did not take " +
                                   std::to_string(home.bitRate) + " bit/s (" + RateChangeProblem(change) +
                                   "); running the set-up again finishes it");
            }
            conversation_.Tell(name + ": " + std::to_string(at.bitRate) + " -> " + std::to_string(home.bitRate) +
                               " bit/s.");
        }
        // One missed answer is no sign the servo lacks its address (Silence.h).
        servo::SilenceWatch silence;
        const servo::Result<int> answer =
                servo::SendUntilHeard(silence, home.id, [&] { return session.ReadStretch(home); });
        // A failure here leaves the joint out of placed, although the writes it needed were
        // reported as done.
        if (!answer.ok())
            return Fail(joint, name + ": it does not answer at its new address, " + AddressText(home), answer.status,
                        answer.systemError);
        // Listed only after an answer at the final address, so placed holds the joints this run
        // finished, and skipped those found in place.
        report_.placed.push_back(name);
        conversation_.Tell(InPlaceText(joint, line));
        return true;
    }

    // Returns a pointer into robot_.joints, or nullptr if the address is no joint's. Sort compares
    // it with the address of its own joint, so the joints passed around must be the robot's own
    // objects and not copies.
    const Joint* JointAt(const std::string& line, const ServoAddress& servo) const
    {
        for (const Joint& joint : robot_.joints)
            if (joint.declared.line == line && SameAddress({joint.declared.id, joint.bitRate}, servo))
                return &joint;
        return nullptr;
    }

    std::string InPlaceText(const Joint& joint, const OpenRobotLine& line) const
    {
        return joint.declared.name + ": in place, " + AddressText({joint.declared.id, joint.bitRate}) + " on " +
               LineText(line) + ".";
    }

    // Fills in the report itself, so a caller that gets true has only to return false.
    bool StopHere(const Joint& joint)
    {
        if (!tasks::StopAsked(stop_))
            return false;
        End(SetupEnd::Stopped, joint, "");
        return true;
    }

    // Returns false so that a step can end with "return End(...)". Status and system error are not
    // touched: a caller that has them sets them before the call.
    bool End(SetupEnd end, const Joint& joint, std::string problem)
    {
        report_.end = end;
        report_.joint = joint.declared.name;
        report_.problem = std::move(problem);
        return false;
    }

    // "subject: why" with the status's words where no sentence is given.
    bool Fail(const Joint& joint, const std::string& subject, Status status, int systemError,
              const std::string& why = "")
    {
        // Sets the two fields that End leaves alone, then ends the run as Failed.
        report_.status = status;
        report_.systemError = systemError;
        return End(SetupEnd::Failed, joint,
                   subject + ": " + (why.empty() ? servo::Describe(status, systemError) : why));
    }

    // Held by reference, so the caller's objects must outlive the Setup; SetUpRobot uses it up
    // within one expression.
    const Robot& robot_;
    RobotLines& lines_;
    Conversation& conversation_;
    const tasks::StopRequest& stop_;
    SetupReport report_;
};

}  // namespace

SetupReport SetUpRobot(const Robot& robot, RobotLines& lines, Conversation& conversation, const SetupRequest& request,
                       const tasks::StopRequest& stop)
{
    // The Setup is a temporary. Run returns the report by value, so the result does not depend on
    // it.
    return Setup(robot, lines, conversation, stop).Run(request.joints);
}

}  // namespace torvane::robot
