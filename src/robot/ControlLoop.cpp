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

namespace motion = servo::motion;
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
    return joint.spec.name + " (servo " + std::to_string(joint.spec.id) + " on line " + joint.spec.line + ")";
}

std::string FailureText(const Robot& robot, const JointFailure& failure)
{
    return JointNaming(*robot.JointNamed(failure.joint)) + ", " + failure.port + ": " +
           servo::DescribeTickFailure(failure.status, failure.systemError);
}

std::string Degrees(double degrees) { return servo::AngleText(degrees) + " degrees"; }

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
    for (const auto& [name, degrees] : start)
        if (!robot.JointNamed(name))
            return NoSuchJoint(robot, name);
    for (const Joint& joint : robot.joints)
        if (!start.contains(joint.spec.name))
            return "the start pose gives " + joint.spec.name + " no angle: a control loop starts from every joint's";
    return std::nullopt;
}

int UnitsOf(double degrees) { return static_cast<int>(std::ceil(std::abs(degrees) / kDegreesPerUnit)); }

}  // namespace

std::chrono::milliseconds ArrivalBound(int units, int speed)
{
    return Milliseconds(static_cast<long long>(std::ceil(std::abs(units) * 16.0 / std::max(speed, 1))));
}

struct ControlLoop::JointState {
    const Joint* joint = nullptr;
    std::size_t line = 0;  // in lines_->All()
    servo::LimiterRange limiters{};
    int liveSpeed = 0;  // as read before the start pose
    int start = 0;  // the start pose's position
    std::optional<int> reported;
    servo::TimePoint heard{};

    int Id() const { return joint->spec.id; }
    void Heard(int position)
    {
        reported = position;
        heard = servo::Clock::now();
    }
};

struct ControlLoop::LineState {
    std::vector<std::size_t> joints;  // in joints_, in file order
    servo::SilenceWatch silence;
    // One call's work and outcome.
    std::vector<std::pair<std::size_t, int>> targets;  // joint -> position
    std::optional<JointFailure> failure;
    std::vector<std::size_t> missed;
    std::optional<std::string> refusal;
    std::vector<std::size_t> notArrived;
    std::vector<JointReading> before;
    bool stopped = false;
    bool speedsRestored = false;

    void Clear()
    {
        targets.clear();
        failure.reset();
        missed.clear();
    }
};

namespace {

// Where each joint's servo is, by the free request (the caller asked for it).
void ReadByFreeing(const OpenRobotLine& line, motion::MotionOutput& output, servo::SilenceWatch& silence,
                   const std::vector<std::pair<const Joint*, int*>>& joints, std::vector<JointReading>& before,
                   std::optional<JointFailure>& failure)
{
    for (const auto& [joint, position] : joints) {
        const Result<int> freed =
                servo::SendUntilHeard(silence, joint->spec.id, [&, id = joint->spec.id] { return output.Free(id); });
        if (!freed.ok()) {
            failure = FailureOn(line, joint->spec.name, freed.status, freed.systemError);
            return;
        }
        *position = freed.value;
        const double degrees = DegreesOf(*joint, freed.value);
        before.push_back({joint->spec.name, freed.value, degrees, RadiansOf(degrees)});
    }
}

}  // namespace

ControlLoop::ControlLoop(Robot robot) : robot_(std::move(robot)) {}

ControlLoop::~ControlLoop() = default;

ActivateReport ControlLoop::Activate(const ActivateRequest& request)
{
    if (Active())
        return Refusal("the robot is active already: deactivate it first");
    JointTargets start;
    if (auto refusal = StartPose(robot_, request, start))
        return Refusal(*refusal);
    if (request.gentleSpeed < 1 || request.gentleSpeed > servo::kLargestLiveValue)
        return Refusal("speed " + std::to_string(request.gentleSpeed) + " is outside 1..127");

    LinesOpening opening = OpenRobotLines(robot_.file, request.lines);
    ActivateReport report;
    if (!opening.ok()) {
        report.problem = ActivateProblem::LinesFailed;
        report.message = opening.message;
        report.opening = std::move(opening);
        return report;
    }
    RobotLines lines = std::move(*opening.lines);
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

    std::vector<JointState> joints;
    std::vector<std::unique_ptr<LineState>> states;
    for (std::size_t i = 0; i < lines.All().size(); ++i)
        states.push_back(std::make_unique<LineState>());
    for (const Joint& joint : robot_.joints) {
        const std::size_t line = LineIndexOf(lines, joint.spec.line);
        states[line]->joints.push_back(joints.size());
        joints.push_back({&joint, line, {}, 0, 0, std::nullopt, {}});
    }

    // Everything read and checked before anything is sent.
    OnEachLine(states.size(), [&](std::size_t i) {
        LineState& state = *states[i];
        const OpenRobotLine& line = lines.All()[i];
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
            state.failure =
                    FailureOn(line, joints[state.joints.front()].joint->spec.name, rate.status, rate.systemError);
            return;
        }
        for (const std::size_t j : state.joints) {
            JointState& joint = joints[j];
            joint.limiters = limiters.byJoint.at(joint.joint->spec.name);
            const Result<int> speed = servo::SendUntilHeard(state.silence, joint.Id(),
                                                            [&] { return servo::ReadSpeed(transactor, joint.Id()); });
            if (!speed.ok()) {
                state.failure = FailureOn(line, joint.joint->spec.name, speed.status, speed.systemError);
                return;
            }
            joint.liveSpeed = speed.value;
        }
    });
    for (const JointState& joint : joints) {
        const LineState& state = *states[joint.line];
        if (state.failure && state.failure->joint == joint.joint->spec.name) {
            report.problem = ActivateProblem::ExchangeFailed;
            report.message = FailureText(robot_, *state.failure) + "; nothing was sent but reads";
            report.failure = state.failure;
            return report;
        }
    }
    for (const auto& state : states)
        if (state->refusal)
            return Refusal(*state->refusal);
    for (JointState& joint : joints) {
        const TargetCheck target = CheckTarget(*joint.joint, start.at(joint.joint->spec.name), joint.limiters);
        if (target.refusal)
            return Refusal("start pose: " + *target.refusal);
        if (joint.liveSpeed > servo::kLargestLiveValue)
            return Refusal(JointNaming(*joint.joint) + ": its live speed reads " + std::to_string(joint.liveSpeed) +
                           ", beyond 0..127, and could not be put back");
        joint.start = target.position;
    }

    OnEachLine(states.size(), [&](std::size_t i) {
        LineState& state = *states[i];
        const OpenRobotLine& line = lines.All()[i];
        motion::HeldLineOutput held(line.opened->Session(), line.bitRate);
        motion::RememberingOutput output(held, *line.targets);
        const auto failed = [&](const JointState& joint, Status status, int systemError) {
            state.failure = FailureOn(line, joint.joint->spec.name, status, systemError);
        };
        // The units each joint may have to go: its whole range, or from where it was read.
        std::vector<int> way;
        for (const std::size_t j : state.joints) {
            const JointState& joint = joints[j];
            const std::optional<DegreeRange> range = RangeOf(*joint.joint, joint.limiters);
            way.push_back(range ? UnitsOf(std::max(0.0, range->high - range->low)) : 0);
        }
        if (request.readByFreeing) {
            std::vector<std::pair<const Joint*, int*>> asked;
            std::vector<int> at(state.joints.size());
            for (std::size_t k = 0; k < state.joints.size(); ++k)
                asked.push_back({joints[state.joints[k]].joint, &at[k]});
            ReadByFreeing(line, output, state.silence, asked, state.before, state.failure);
            if (state.failure)
                return;
            for (std::size_t k = 0; k < state.joints.size(); ++k)
                way[k] = std::abs(at[k] - joints[state.joints[k]].start);
        }
        // The speeds set, the start pose sent, and the joints asked until they arrive.
        // Never faster than the joint's own speed.
        const auto gentle = [&](const JointState& joint) {
            return std::max(1, std::min(joint.liveSpeed, request.gentleSpeed));
        };
        std::size_t speedsSet = 0;
        for (std::size_t k = 0; k < state.joints.size() && !state.failure; ++k) {
            const JointState& joint = joints[state.joints[k]];
            const Result<int> set = servo::SendUntilHeard(
                    state.silence, joint.Id(), [&] { return Result<int>{output.SetSpeed(joint.Id(), gentle(joint))}; });
            if (!set.ok())
                failed(joint, set.status, set.systemError);
            else
                ++speedsSet;
        }
        std::vector<servo::TimePoint> deadline(state.joints.size());
        std::vector<std::size_t> going;
        for (std::size_t k = 0; k < state.joints.size() && !state.failure; ++k) {
            JointState& joint = joints[state.joints[k]];
            const Result<int> sent = servo::SendUntilHeard(state.silence, joint.Id(),
                                                           [&] { return output.SendTarget(joint.Id(), joint.start); });
            if (!sent.ok()) {
                failed(joint, sent.status, sent.systemError);
                break;
            }
            joint.Heard(sent.value);
            deadline[k] = servo::Clock::now() + ArrivalBound(way[k], gentle(joint)) + kArrivalMargin;
            going.push_back(k);
        }
        while (!state.failure && !going.empty()) {
            std::erase_if(going, [&](std::size_t k) {
                const JointState& joint = joints[state.joints[k]];
                return std::abs(*joint.reported - joint.start) <= kArrivedWithin;
            });
            const servo::TimePoint now = servo::Clock::now();
            std::erase_if(going, [&](std::size_t k) {
                if (now < deadline[k])
                    return false;
                state.notArrived.push_back(state.joints[k]);
                return true;
            });
            if (going.empty())
                break;
            if (servo::StopAsked(request.stop)) {
                state.stopped = true;
                break;
            }
            std::this_thread::sleep_for(kAskEvery);
            for (const std::size_t k : going) {
                JointState& joint = joints[state.joints[k]];
                const Result<int> asked = output.SendTarget(joint.Id(), joint.start);
                const servo::SilenceWatch::Verdict verdict = state.silence.Note(joint.Id(), asked.status);
                if (verdict == servo::SilenceWatch::Verdict::Failed) {
                    failed(joint, asked.status, asked.systemError);
                    break;
                }
                if (verdict == servo::SilenceWatch::Verdict::Answered)
                    joint.Heard(asked.value);
            }
        }
        // Each speed put back as it was read, whatever happened on the way.
        state.speedsRestored = true;
        for (std::size_t k = 0; k < speedsSet; ++k) {
            const JointState& joint = joints[state.joints[k]];
            const Result<int> put = servo::SendUntilHeard(state.silence, joint.Id(), [&] {
                return Result<int>{output.SetSpeed(joint.Id(), joint.liveSpeed)};
            });
            if (!put.ok()) {
                state.speedsRestored = false;
                if (!state.failure)
                    failed(joint, put.status, put.systemError);
                break;
            }
        }
    });

    report.speedsRestored = std::all_of(states.begin(), states.end(), [](const auto& s) { return s->speedsRestored; });
    for (const auto& state : states)
        report.before.insert(report.before.end(), state->before.begin(), state->before.end());
    const char* speeds = report.speedsRestored ? "; the speeds were put back" : "; not every speed was put back";
    for (const JointState& joint : joints) {
        const LineState& state = *states[joint.line];
        if (state.failure && state.failure->joint == joint.joint->spec.name) {
            report.problem = ActivateProblem::ExchangeFailed;
            report.message = FailureText(robot_, *state.failure) + speeds;
            report.failure = state.failure;
            return report;
        }
    }
    for (const JointState& joint : joints) {
        const auto& late = states[joint.line]->notArrived;
        if (std::find(late.begin(), late.end(), &joint - joints.data()) == late.end())
            continue;
        report.problem = ActivateProblem::NotArrived;
        report.joint = joint.joint->spec.name;
        report.message = JointNaming(*joint.joint) + " did not reach its start pose (" +
                         Degrees(DegreesOf(*joint.joint, joint.start)) + ") in its time: it is at " +
                         Degrees(DegreesOf(*joint.joint, *joint.reported)) + speeds;
        return report;
    }
    if (std::any_of(states.begin(), states.end(), [](const auto& s) { return s->stopped; })) {
        report.problem = ActivateProblem::Stopped;
        report.message = std::string("stopped while the joints went to the start pose") + speeds;
        return report;
    }
    for (auto& state : states)
        state->Clear();
    lines_.emplace(std::move(lines));
    lineStates_ = std::move(states);
    joints_ = std::move(joints);
    crew_ = std::make_unique<LineCrew>(lineStates_.size());
    return report;
}

WriteReport ControlLoop::Write(const JointTargets& targets)
{
    WriteReport report;
    if (!Active()) {
        report.refusal = "the robot is not active: activate it first; nothing was sent";
        return report;
    }
    for (auto& state : lineStates_)
        state->Clear();
    for (const auto& [name, degrees] : targets) {
        const Joint* joint = robot_.JointNamed(name);
        if (!joint) {
            report.refusal = NoSuchJoint(robot_, name) + ": nothing was sent";
            return report;
        }
        const std::size_t j = static_cast<std::size_t>(joint - robot_.joints.data());
        const TargetCheck target = CheckTarget(*joint, degrees, joints_[j].limiters);
        if (target.refusal) {
            report.refusal = *target.refusal + ": nothing was sent";
            return report;
        }
        lineStates_[joints_[j].line]->targets.emplace_back(j, target.position);
    }
    crew_->Run([this](std::size_t i) {
        LineState& state = *lineStates_[i];
        if (state.targets.empty())
            return;
        const OpenRobotLine& line = lines_->All()[i];
        motion::HeldLineOutput held(line.opened->Session(), line.bitRate);
        motion::RememberingOutput output(held, *line.targets);
        for (const auto& [j, position] : state.targets) {
            JointState& joint = joints_[j];
            const Result<int> sent = output.SendTarget(joint.Id(), position);
            switch (state.silence.Note(joint.Id(), sent.status)) {
            case servo::SilenceWatch::Verdict::Answered:
                joint.Heard(sent.value);
                break;
            case servo::SilenceWatch::Verdict::Missed:
                state.missed.push_back(j);
                break;
            case servo::SilenceWatch::Verdict::Failed:
                state.failure = FailureOn(line, joint.joint->spec.name, sent.status, sent.systemError);
                return;
            }
        }
    });
    for (const JointState& joint : joints_) {
        const LineState& state = *lineStates_[joint.line];
        const std::size_t j = static_cast<std::size_t>(&joint - joints_.data());
        if (std::find(state.missed.begin(), state.missed.end(), j) != state.missed.end())
            report.missed.push_back(joint.joint->spec.name);
        if (!report.failure && state.failure && state.failure->joint == joint.joint->spec.name)
            report.failure = state.failure;
    }
    return report;
}

std::vector<JointSample> ControlLoop::Read() const
{
    std::vector<JointSample> samples;
    const servo::TimePoint now = servo::Clock::now();
    for (const JointState& joint : joints_) {
        const int position = joint.reported.value_or(0);
        const double degrees = DegreesOf(*joint.joint, position);
        samples.push_back({joint.joint->spec.name, position, degrees, RadiansOf(degrees), now - joint.heard});
    }
    return samples;
}

DeactivateReport ControlLoop::Deactivate(const DeactivateRequest& request)
{
    DeactivateReport report;
    if (!Active())
        return report;
    if (request.free) {
        std::vector<FreedJoints> freed(lineStates_.size());
        crew_->Run([&](std::size_t i) {
            std::map<int, std::string> on;
            for (const std::size_t j : lineStates_[i]->joints)
                on[joints_[j].Id()] = joints_[j].joint->spec.name;
            freed[i] = FreeJoints(lines_->All()[i], on, lineStates_[i]->silence);
        });
        for (const JointState& joint : joints_) {
            const FreedJoints& line = freed[joint.line];
            const std::string& name = joint.joint->spec.name;
            if (line.reported.contains(name) || (line.failure && line.failure->joint == name))
                report.freed.push_back(name);
            if (!report.failure && line.failure && line.failure->joint == name)
                report.failure = line.failure;
        }
    }
    crew_.reset();
    lineStates_.clear();
    joints_.clear();
    lines_.reset();
    return report;
}

}  // namespace torvane::robot
