/*
 * Brings a robot's joints to a start pose, then sends them targets tick by tick until it is
 * deactivated. Activate checks the request; Start checks the robot, reads limiters and live
 * speeds, and moves each line's joints slowly to the start pose, and only a run that ends well
 * creates active_. Write, Read and Deactivate work on that state. Joints sit in one vector in file
 * order and each line holds indices into it, so work on different lines writes to different
 * joints, and the caller merges the results afterwards.
 */
#include "robot/ControlLoop.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "EachLine.h"
#include "FreeJoints.h"
#include "JointLimiters.h"
#include "LineCrew.h"
#include "servo/Angles.h"
#include "servo/Commands.h"
#include "servo/Frames.h"
#include "servo/motion/MotionLine.h"
#include "servo/session/FailureWords.h"

namespace torvane::robot {
namespace {

using servo::Result;
using servo::Status;

using Milliseconds = std::chrono::milliseconds;

// Between two rounds of asking the joints on their way where they are.
constexpr Milliseconds kAskEvery{10};

ActivateReport Refusal(std::string message)
{
    ActivateReport report;
    report.problem = ActivateProblem::Refused;
    report.message = std::move(message) + ": nothing was sent";
    return report;
}

std::string JointNaming(const Joint& joint)
{
    return joint.declared.name + " (servo " + std::to_string(joint.declared.id) + " on line " + joint.declared.line +
           ")";
}

std::string FailureText(const Robot& robot, const JointFailure& failure)
{
    return JointNaming(*robot.JointNamed(failure.joint)) + ", " + failure.port + ": " +
           servo::DescribeTickFailure(failure.status, failure.systemError);
}

std::string Degrees(double degrees) { return servo::AngleText(degrees) + " degrees"; }

// One sentence for the first obstacle found. Failed lines come ahead of joints, so the line's own
// error is given rather than a sentence about one of its joints.
std::string NotInPlaceText(const RobotCheck& check)
{
    for (const LineSurvey& line : check.lines)
        if (line.failed())
            return "line " + line.line + " (" + line.port + "): " + servo::Describe(line.status, line.systemError);
    for (const JointCheck& joint : check.joints) {
        const std::string naming = joint.joint + " (servo " + std::to_string(joint.servo.id) + " at " +
                                   std::to_string(joint.servo.bitRate) + " bit/s on line " + joint.line + ")";
        switch (joint.state) {
        case JointState::InPlace:
            continue;
        case JointState::Missing:
            return naming + " does not answer";
        case JointState::InTheWay:
            return naming + " is in the way: its ID answers at " +
                   std::to_string(joint.sameIdElsewhere.front().bitRate) + " bit/s as well";
        case JointState::NotChecked:
            return naming + " was not checked";
        }
    }
    return "the check found the robot in place";
}

// The start pose asked for, else rest_deg; every joint must have an angle.
std::optional<std::string> StartPose(const Robot& robot, const ActivateRequest& request, JointTargets& start)
{
    if (request.start) {
        start = *request.start;
    } else if (robot.file.restDeg) {
        for (const JointAngle& angle : *robot.file.restDeg)
            start[angle.joint] = angle.degrees;
    } else {
        return "no start pose: give one, or rest_deg in the robot file";
    }
    // Together the two loops make the pose name exactly the robot's joints: no stranger here, no
    // gap below. RefusalOfReads counts on it when it looks up each joint's angle with at().
    for (const auto& [name, degrees] : start)
        if (!robot.JointNamed(name))
            return NoSuchJoint(robot, name);
    for (const Joint& joint : robot.joints)
        if (!start.contains(joint.declared.name))
            return "the start pose gives " + joint.declared.name +
                   " no angle: a control loop starts from every joint's";
    return std::nullopt;
}

// Rounds up, so 2.1 units count as 3 and a time derived from them is not too short.
int UnitsOf(double degrees) { return static_cast<int>(std::ceil(std::abs(degrees) / kDegreesPerUnit)); }

}  // namespace

// Milliseconds allowed for a way at a speed: 1500 units at speed 40 give 1500 * 16 / 40 = 600. The
// sign of the way is ignored, and a speed below 1 counts as 1, which also avoids a division by
// zero.
std::chrono::milliseconds ArrivalBound(int units, int speed)
{
    return Milliseconds(static_cast<long long>(std::ceil(std::abs(units) * 16.0 / std::max(speed, 1))));
}

namespace loop {

// What the loop knows of one joint; inside this namespace the name hides the outer JointState,
// which is the robot check's verdict. `joint` points into the control loop's own robot, so that
// robot's joints must stay in place while these exist.
struct JointState {
    const Joint* joint = nullptr;
    std::size_t line = 0;  // in lines.All()
    servo::LimiterRange limiters{};
    int liveSpeed = 0;  // as read before the start pose
    int start = 0;  // the start pose's position
    // Empty until the joint first answers a position command; `heard` is set together with it and
    // dates it.
    std::optional<int> reported;
    servo::TimePoint heard{};

    int Id() const { return joint->declared.id; }
    const std::string& Name() const { return joint->declared.name; }
    void Heard(int position)
    {
        reported = position;
        heard = servo::Clock::now();
    }
};

using Joints = std::vector<JointState>;

// A line's joints, the silence of each (kept from tick to tick), and one
// call's work and outcome there.
struct LineState {
    std::vector<std::size_t> joints;  // in Joints, in file order
    servo::SilenceWatch silence;
    std::vector<std::pair<std::size_t, int>> targets;  // a tick's: joint -> position
    std::optional<JointFailure> failure;
    std::optional<std::string> refusal;
    std::vector<std::size_t> missed;
    std::vector<std::size_t> notArrived;
    std::vector<JointReading> before;
    bool stopped = false;
    bool speedsRestored = false;

    // Clears one tick's work only. The joint indices and the silence watch stay, since later ticks
    // need them.
    void ClearTick()
    {
        targets.clear();
        failure.reset();
        missed.clear();
    }
    void Fail(const OpenRobotLine& line, const JointState& joint, Status status, int systemError)
    {
        failure = FailureOn(line, joint.Name(), status, systemError);
    }
};

// The joint in file order whose line holds its failure.
const JointFailure* FirstFailure(const Joints& joints, const std::vector<LineState>& lines)
{
    // Each line stores one failure at most, but several lines can fail together. Walking the
    // joints makes the choice follow the robot file rather than the timing of the lines. The
    // pointer leads into `lines`.
    for (const JointState& joint : joints)
        if (const auto& failure = lines[joint.line].failure; failure && failure->joint == joint.Name())
            return &*failure;
    return nullptr;
}

// Limiters and live speeds, reads only.
void ReadBeforeSending(const OpenRobotLine& line, LineState& state, Joints& joints)
{
    std::vector<const Joint*> on;
    for (const std::size_t j : state.joints)
        on.push_back(joints[j].joint);
    const LineLimiters limiters = ReadLimiters(line, on);
    state.failure = limiters.failure;
    state.refusal = limiters.refusal;
    if (!limiters.ok())
        return;
    servo::Transactor& transactor = line.opened->Session().Line();
    const servo::LineHold hold = transactor.Hold();
    if (const servo::PortResult rate = transactor.SetBitRate(line.bitRate); !rate.ok()) {
        state.Fail(line, joints[state.joints.front()], rate.status, rate.systemError);
        return;
    }
    for (const std::size_t j : state.joints) {
        JointState& joint = joints[j];
        joint.limiters = limiters.byJoint.at(joint.Name());
        const Result<int> speed = servo::SendUntilHeard(state.silence, joint.Id(),
                                                        [&] { return servo::ReadSpeed(transactor, joint.Id()); });
        if (!speed.ok()) {
            state.Fail(line, joint, speed.status, speed.systemError);
            return;
        }
        joint.liveSpeed = speed.value;
    }
}

// What the reads found that forbids sending anything; the start positions set otherwise.
std::optional<ActivateReport> RefusalOfReads(const Robot& robot, Joints& joints, const std::vector<LineState>& lines,
                                             const JointTargets& start)
{
    // A failed exchange or a line's refusal must return before the joints are judged: the reads of
    // that line ended early, and CheckTarget below would work with limiters that were never filled
    // in.
    if (const JointFailure* failure = FirstFailure(joints, lines)) {
        ActivateReport report;
        report.problem = ActivateProblem::ExchangeFailed;
        report.message = FailureText(robot, *failure) + "; nothing was sent but reads";
        report.failure = *failure;
        return report;
    }
    for (const LineState& line : lines)
        if (line.refusal)
            return Refusal(*line.refusal);
    for (JointState& joint : joints) {
        const TargetCheck target = CheckTarget(*joint.joint, start.at(joint.Name()), joint.limiters);
        if (target.refusal)
            return Refusal("start pose: " + *target.refusal);
        // A reading past the largest live value, such as 200, could be lowered for the start but
        // not written back, so the joint is refused before its speed is touched.
        if (joint.liveSpeed > servo::kLargestLiveValue)
            return Refusal(JointNaming(*joint.joint) + ": its live speed reads " + std::to_string(joint.liveSpeed) +
                           ", beyond 0..127, and could not be put back");
        joint.start = target.position;
    }
    return std::nullopt;
}

// One line's way to the start pose, in the order the header gives.
class StartOnLine {
public:
    // Keeps references to all but its two outputs, so line, state, joints and request must outlive
    // the object; Start uses it as a temporary for one Run.
    StartOnLine(const OpenRobotLine& line, LineState& state, Joints& joints, const ActivateRequest& request)
        : line_(line),
          state_(state),
          joints_(joints),
          request_(request),
          held_(line.opened->Session(), line.bitRate),
          output_(held_, *line.targets)
    {}

    void Run()
    {
        // The order matters: the way is measured, speeds are lowered, and only then is the start
        // pose sent, so no joint sets off at more than the gentle speed. A failed free ends the
        // run before any speed is changed. After a failure or a stop further on, the speeds
        // already lowered are still due to be put back.
        std::vector<int> way = WholeRanges();
        if (request_.readByFreeing && !ReadByFreeing(way))
            return;
        const std::size_t speedsSet = SetGentleSpeeds();
        if (!state_.failure)
            AskUntilArrived(SendStart(way));
        PutSpeedsBack(speedsSet);
    }

private:
    JointState& At(std::size_t k) { return joints_[state_.joints[k]]; }
    std::size_t Count() const { return state_.joints.size(); }
    // Never faster than the joint's own speed.
    int Gentle(const JointState& joint) const { return std::max(1, std::min(joint.liveSpeed, request_.gentleSpeed)); }

    // The units each joint may have to go: its whole range.
    std::vector<int> WholeRanges()
    {
        // Without a reading the present position is unknown, so the longest way within the range
        // is assumed, which gives the most generous deadline. A joint without a range counts 0
        // units and has only the margin.
        std::vector<int> way;
        for (std::size_t k = 0; k < Count(); ++k) {
            const std::optional<DegreeRange> range = RangeOf(*At(k).joint, At(k).limiters);
            way.push_back(range ? UnitsOf(std::max(0.0, range->high - range->low)) : 0);
        }
        return way;
    }

    // Where each joint is, by the free request (the caller asked for it); its way from there.
    bool ReadByFreeing(std::vector<int>& way)
    {
        for (std::size_t k = 0; k < Count(); ++k) {
            const JointState& joint = At(k);
            const Result<int> freed =
                    servo::SendUntilHeard(state_.silence, joint.Id(), [&] { return output_.Free(joint.Id()); });
            if (!freed.ok()) {
                state_.Fail(line_, joint, freed.status, freed.systemError);
                return false;
            }
            const double degrees = DegreesOf(*joint.joint, freed.value);
            state_.before.push_back({joint.Name(), freed.value, degrees, RadiansOf(degrees)});
            // Replaces the whole range by the real distance: freed at 9000 with its start at 7500,
            // the joint has 1500 units to go.
            way[k] = std::abs(freed.value - joint.start);
        }
        return true;
    }

    std::size_t SetGentleSpeeds()
    {
        std::size_t set = 0;
        // `set` stops at the joint that failed, so it counts the leading joints whose new speed
        // was confirmed: a failure on the third returns 2. With a gentle speed of 40, a live speed
        // of 60 becomes 40 and one of 20 stays 20.
        for (; set < Count(); ++set) {
            const JointState& joint = At(set);
            const Result<int> sent = servo::SendUntilHeard(state_.silence, joint.Id(), [&] {
                return Result<int>{output_.SetSpeed(joint.Id(), Gentle(joint))};
            });
            if (!sent.ok()) {
                state_.Fail(line_, joint, sent.status, sent.systemError);
                break;
            }
        }
        return set;
    }

    // A joint on its way: `k` is its place in this line's joint list, not in Joints, and the
    // deadline is its own.
    struct Going {
        std::size_t k;
        servo::TimePoint deadline;
    };

    std::vector<Going> SendStart(const std::vector<int>& way)
    {
        std::vector<Going> going;
        for (std::size_t k = 0; k < Count(); ++k) {
            JointState& joint = At(k);
            const Result<int> sent = servo::SendUntilHeard(state_.silence, joint.Id(),
                                                           [&] { return output_.SendTarget(joint.Id(), joint.start); });
            if (!sent.ok()) {
                state_.Fail(line_, joint, sent.status, sent.systemError);
                break;
            }
            // Only joints that answered enter `going`, so each has a reported position, which
            // AskUntilArrived dereferences.
            joint.Heard(sent.value);
            // Each joint's clock starts when its own command was answered, so joints later on the
            // line lose no time to earlier ones.
            going.push_back({k, servo::Clock::now() + ArrivalBound(way[k], Gentle(joint)) + kArrivalMargin});
        }
        return going;
    }

    // The start pose again (a position command answers with the position)
    // until each joint has arrived or its time is up.
    void AskUntilArrived(std::vector<Going> going)
    {
        while (!state_.failure) {
            // Arrivals are removed before deadlines are tested, so a joint that got there at the
            // last moment is not called late.
            std::erase_if(going, [&](const Going& way) {
                return std::abs(*At(way.k).reported - At(way.k).start) <= kArrivedWithin;
            });
            const servo::TimePoint now = servo::Clock::now();
            std::erase_if(going, [&](const Going& way) {
                if (now < way.deadline)
                    return false;
                // Stored as an index into Joints, because OutcomeOfStart walks that vector; `k`
                // has a meaning only on this line.
                state_.notArrived.push_back(state_.joints[way.k]);
                return true;
            });
            if (going.empty())
                return;
            // Looked at only while some joint is still going: a stop asked after the last arrival
            // does not spoil a finished start.
            if (tasks::StopAsked(request_.stop)) {
                state_.stopped = true;
                return;
            }
            std::this_thread::sleep_for(kAskEvery);
            for (const Going& way : going) {
                JointState& joint = At(way.k);
                const Result<int> asked = output_.SendTarget(joint.Id(), joint.start);
                // One try per round: a missed answer leaves `reported` as it was, and the joint is
                // asked again next round. Repeating here until heard would hold up the other
                // joints on the line.
                const servo::SilenceWatch::Verdict verdict = state_.silence.Note(joint.Id(), asked.status);
                if (verdict == servo::SilenceWatch::Verdict::Failed) {
                    state_.Fail(line_, joint, asked.status, asked.systemError);
                    return;
                }
                if (verdict == servo::SilenceWatch::Verdict::Answered)
                    joint.Heard(asked.value);
            }
        }
    }

    // Each speed put back as it was read, whatever happened on the way.
    void PutSpeedsBack(std::size_t set)
    {
        state_.speedsRestored = true;
        for (std::size_t k = 0; k < set; ++k) {
            const JointState& joint = At(k);
            const Result<int> put = servo::SendUntilHeard(state_.silence, joint.Id(), [&] {
                return Result<int>{output_.SetSpeed(joint.Id(), joint.liveSpeed)};
            });
            if (!put.ok()) {
                state_.speedsRestored = false;
                // An earlier failure is kept, since it is what ended the start; this later one
                // shows in speedsRestored alone.
                if (!state_.failure)
                    state_.Fail(line_, joint, put.status, put.systemError);
                return;
            }
        }
    }

    const OpenRobotLine& line_;
    LineState& state_;
    Joints& joints_;
    const ActivateRequest& request_;
    // Declared before output_, which is built from it: members are initialised in this order,
    // whatever the constructor's list says.
    motion::HeldLineOutput held_;
    motion::RememberingOutput output_;
};

ActivateReport OutcomeOfStart(const Robot& robot, const Joints& joints, const std::vector<LineState>& lines)
{
    ActivateReport report;
    report.speedsRestored =
            std::all_of(lines.begin(), lines.end(), [](const LineState& line) { return line.speedsRestored; });
    for (const LineState& line : lines)
        report.before.insert(report.before.end(), line.before.begin(), line.before.end());
    const char* speeds = report.speedsRestored ? "; the speeds were put back" : "; not every speed was put back";
    if (const JointFailure* failure = FirstFailure(joints, lines)) {
        report.problem = ActivateProblem::ExchangeFailed;
        report.message = FailureText(robot, *failure) + speeds;
        report.failure = *failure;
        return report;
    }
    // A failed exchange has already returned above, and here a late joint outranks a stop. Each
    // late joint answered in SendStart, which is why `reported` can be dereferenced for the
    // message.
    for (std::size_t j = 0; j < joints.size(); ++j) {
        const auto& late = lines[joints[j].line].notArrived;
        if (std::find(late.begin(), late.end(), j) == late.end())
            continue;
        const JointState& joint = joints[j];
        report.problem = ActivateProblem::NotArrived;
        report.joint = joint.Name();
        report.message = JointNaming(*joint.joint) + " did not reach its start pose (" +
                         Degrees(DegreesOf(*joint.joint, joint.start)) + ") in its time: it is at " +
                         Degrees(DegreesOf(*joint.joint, *joint.reported)) + speeds;
        return report;
    }
    if (std::any_of(lines.begin(), lines.end(), [](const LineState& line) { return line.stopped; })) {
        report.problem = ActivateProblem::Stopped;
        report.message = std::string("stopped while the joints went to the start pose") + speeds;
    }
    return report;
}

// One tick on one line: each target sent, the answers noted by the silence rule.
void SendTick(const OpenRobotLine& line, LineState& state, Joints& joints)
{
    if (state.targets.empty())
        return;
    motion::HeldLineOutput held(line.opened->Session(), line.bitRate);
    motion::RememberingOutput output(held, *line.targets);
    for (const auto& [j, position] : state.targets) {
        JointState& joint = joints[j];
        const Result<int> sent = output.SendTarget(joint.Id(), position);
        // A missed answer is noted and the next target goes out at once, so one quiet servo does
        // not hold up the tick with repeats. A verdict of Failed ends the line's tick, and targets
        // after it are not sent.
        switch (state.silence.Note(joint.Id(), sent.status)) {
        case servo::SilenceWatch::Verdict::Answered:
            joint.Heard(sent.value);
            break;
        case servo::SilenceWatch::Verdict::Missed:
            state.missed.push_back(j);
            break;
        case servo::SilenceWatch::Verdict::Failed:
            state.Fail(line, joint, sent.status, sent.systemError);
            return;
        }
    }
}

}  // namespace loop

struct ControlLoop::Running {
    // The crew is sized from the member lineStates, since the parameter `states` has been moved
    // from by then. Members are initialised in the order they are declared, so lineStates must
    // stay above crew.
    Running(std::unique_ptr<RobotLines> opened, RobotLines& lines, std::vector<loop::LineState> states,
            loop::Joints joints)
        : owned(std::move(opened)),
          lines(lines),
          lineStates(std::move(states)),
          joints(std::move(joints)),
          crew(lineStates.size())
    {}

    std::unique_ptr<RobotLines> owned;  // the lines Activate opened; empty on the caller's
    RobotLines& lines;
    std::vector<loop::LineState> lineStates;  // in the order of lines.All()
    loop::Joints joints;  // in file order
    // Last, so that it is destroyed first, before the states and lines that its work refers to.
    LineCrew crew;
};

ControlLoop::ControlLoop(Robot robot) : robot_(std::move(robot)) {}

ControlLoop::~ControlLoop() = default;

// Null while inactive. Do not keep the pointer past Deactivate: lines opened by Activate go with
// active_.
const RobotLines* ControlLoop::Lines() const { return active_ ? &active_->lines : nullptr; }

// Shared by both Activate overloads: all that can be judged without a line. When it returns
// nothing, `start` holds a complete pose.
std::optional<ActivateReport> ControlLoop::RefusalBeforeSending(const ActivateRequest& request,
                                                                JointTargets& start) const
{
    if (Active())
        return Refusal("the robot is active already: deactivate it first");
    if (auto refusal = StartPose(robot_, request, start))
        return Refusal(*refusal);
    if (request.gentleSpeed < 1 || request.gentleSpeed > servo::kLargestLiveValue)
        return Refusal("speed " + std::to_string(request.gentleSpeed) + " is outside 1..127");
    return std::nullopt;
}

ActivateReport ControlLoop::Activate(const ActivateRequest& request)
{
    JointTargets start;
    if (auto refusal = RefusalBeforeSending(request, start))
        return std::move(*refusal);
    LinesOpening opening = OpenRobotLines(robot_.file, request.lines);
    if (!opening.ok()) {
        ActivateReport report;
        report.problem = ActivateProblem::LinesFailed;
        report.message = opening.message;
        report.opening = std::move(opening);
        return report;
    }
    // On the heap, so that the reference taken next stays good when the pointer moves into
    // Running.
    auto owned = std::make_unique<RobotLines>(std::move(*opening.lines));
    RobotLines& lines = *owned;
    return Start(std::move(owned), lines, request, start);
}

// Works on the caller's lines: Running keeps a reference, so they must outlive the activation.
ActivateReport ControlLoop::Activate(RobotLines& lines, const ActivateRequest& request)
{
    JointTargets start;
    if (auto refusal = RefusalBeforeSending(request, start))
        return std::move(*refusal);
    return Start(nullptr, lines, request, start);
}

ActivateReport ControlLoop::Start(std::unique_ptr<RobotLines> owned, RobotLines& lines, const ActivateRequest& request,
                                  const JointTargets& start)
{
    ActivateReport report;
    // Each stage can end the call, and active_ is set only at the end, so an early return leaves
    // the loop inactive.
    RobotCheck check = CheckRobot(robot_, lines, request.stop);
    if (check.stopped) {
        report.problem = ActivateProblem::Stopped;
        report.message = "stopped while the joints were checked; nothing was sent but reads";
        return report;
    }
    if (!check.AllInPlace()) {
        report.problem = ActivateProblem::NotInPlace;
        report.message = NotInPlaceText(check) + ": nothing was sent but reads";
        report.check = std::move(check);
        return report;
    }

    loop::Joints joints;
    std::vector<loop::LineState> states(lines.All().size());
    for (const Joint& joint : robot_.joints) {
        const std::size_t line = LineIndexOf(lines, joint.declared.line);
        // Taken before the push below, size() is the index the joint is about to get. The vector
        // is filled in the order of robot_.joints, which Write relies on.
        states[line].joints.push_back(joints.size());
        joints.push_back({&joint, line, {}, 0, 0, std::nullopt, {}});
    }
    // The reads of all lines come before the verdict on them, so one line's bad limiters keep the
    // whole robot from moving.
    OnEachLine(states.size(), [&](std::size_t i) { loop::ReadBeforeSending(lines.All()[i], states[i], joints); });
    if (auto refusal = loop::RefusalOfReads(robot_, joints, states, start))
        return std::move(*refusal);
    OnEachLine(states.size(),
               [&](std::size_t i) { loop::StartOnLine(lines.All()[i], states[i], joints, request).Run(); });
    report = loop::OutcomeOfStart(robot_, joints, states);
    if (!report.ok())
        return report;
    for (loop::LineState& state : states)
        state.ClearTick();
    active_ = std::make_unique<Running>(std::move(owned), lines, std::move(states), std::move(joints));
    return report;
}

WriteReport ControlLoop::Write(const JointTargets& targets)
{
    WriteReport report;
    if (!Active()) {
        report.refusal = "the robot is not active: activate it first; nothing was sent";
        return report;
    }
    Running& running = *active_;
    for (loop::LineState& state : running.lineStates)
        state.ClearTick();
    // All targets are checked before the first is sent, so one bad name or angle leaves every
    // joint without a command. Targets gathered before a refusal are dropped by the next call's
    // ClearTick.
    for (const auto& [name, degrees] : targets) {
        const Joint* joint = robot_.JointNamed(name);
        if (!joint) {
            report.refusal = NoSuchJoint(robot_, name) + ": nothing was sent";
            return report;
        }
        // The pointer's distance from the first joint is its index, the same in running.joints:
        // the third joint gives 2.
        const auto j = static_cast<std::size_t>(joint - robot_.joints.data());
        const TargetCheck target = CheckTarget(*joint, degrees, running.joints[j].limiters);
        if (target.refusal) {
            report.refusal = *target.refusal + ": nothing was sent";
            return report;
        }
        running.lineStates[running.joints[j].line].targets.emplace_back(j, target.position);
    }
    running.crew.Run([&running](std::size_t i) {
        loop::SendTick(running.lines.All()[i], running.lineStates[i], running.joints);
    });
    for (std::size_t j = 0; j < running.joints.size(); ++j) {
        const loop::LineState& state = running.lineStates[running.joints[j].line];
        if (std::find(state.missed.begin(), state.missed.end(), j) != state.missed.end())
            report.missed.push_back(running.joints[j].Name());
    }
    if (const JointFailure* failure = loop::FirstFailure(running.joints, running.lineStates))
        report.failure = *failure;
    return report;
}

std::vector<JointSample> ControlLoop::Read() const
{
    std::vector<JointSample> samples;
    if (!active_)
        return samples;
    // One clock reading for all samples makes their ages comparable. Nothing is sent: the
    // positions are those of each joint's last answer, and `now - heard` tells how old they are.
    const servo::TimePoint now = servo::Clock::now();
    for (const loop::JointState& joint : active_->joints) {
        const int position = joint.reported.value_or(0);
        const double degrees = DegreesOf(*joint.joint, position);
        samples.push_back({joint.Name(), position, degrees, RadiansOf(degrees), now - joint.heard});
    }
    return samples;
}

DeactivateReport ControlLoop::Deactivate(const DeactivateRequest& request)
{
    DeactivateReport report;
    if (!Active())
        return report;
    Running& running = *active_;
    if (request.free) {
        std::vector<FreedJoints> freed(running.lineStates.size());
        running.crew.Run([&](std::size_t i) {
            std::map<int, std::string> on;
            for (const std::size_t j : running.lineStates[i].joints)
                on[running.joints[j].Id()] = running.joints[j].Name();
            freed[i] = FreeJoints(running.lines.All()[i], on, running.lineStates[i].silence);
        });
        for (const loop::JointState& joint : running.joints) {
            const FreedJoints& line = freed[joint.line];
            const bool failed = line.failure && line.failure->joint == joint.Name();
            // A failed joint is listed as freed too: the request may have reached the servo
            // although no answer was heard.
            if (line.reported.contains(joint.Name()) || failed)
                report.freed.push_back(joint.Name());
            if (failed && !report.failure)
                report.failure = line.failure;
        }
    }
    // Done even after a failed free, so the robot can be activated again; lines that Activate
    // opened are released with it.
    active_.reset();
    return report;
}

}  // namespace torvane::robot
