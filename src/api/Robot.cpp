// torvane::Robot made, moved and closed, and what it tells without a line.
#include <utility>

#include "RobotErrors.h"
#include "RobotImpl.h"
#include "Throw.h"
#include "robot/CalibrationStore.h"
#include "servo/PosixPort.h"
#include "torvane/Robot.hpp"

namespace torvane {
namespace {

// The upper bound, itself allowed. The error text in RequestOf spells out the same range and has
// to change with it.
constexpr auto kLongestTimeout = std::chrono::seconds(60);

robot::RobotFile LoadedFile(const std::filesystem::path& path)
{
    try {
        return robot::LoadRobotFile(path);
    } catch (const robot::RobotFileError& error) {
        api::ThrowRobotFileError(error);
    }
}

api::KnownRobot Known(robot::RobotFile file)
{
    robot::Calibrations held;
    try {
        // No value from the read counts as an empty set, so a robot without calibrations can still
        // be opened; a CalibrationError ends the opening.
        held = robot::ReadCalibrationFile(robot::CalibrationPathOf(file)).value_or(robot::Calibrations{});
    } catch (const robot::CalibrationError& error) {
        api::ThrowCalibrationError(error);
    }
    // The entries are kept beside the robot built from them because Robot::Calibration() compares
    // the two to find entries that no joint took up.
    return {robot::RobotOf(std::move(file), held), held};
}

robot::LinesRequest RequestOf(const RobotOptions& options)
{
    // An unset time-out skips the check and stays unset in the request. Both ends pass: 1 ms and
    // 60000 ms are taken, 0 ms and 60001 ms throw.
    if (options.timeout && (*options.timeout < std::chrono::milliseconds(1) || *options.timeout > kLongestTimeout))
        api::ThrowInvalidArgument("timeout", std::to_string(options.timeout->count()) + "ms",
                                  "the time-out is 1 ms .. 60 s");
    robot::LinesRequest request;
    request.ports = options.ports;
    // An empty directory leaves the request's own default in place.
    if (!options.portMapDirectory.empty())
        request.portMapDirectory = options.portMapDirectory;
    request.timeout = options.timeout;
    return request;
}

std::unique_ptr<api::OpenRobot> Opened(const robot::RobotFile& file, const robot::LinesRequest& request)
{
    robot::LinesOpening opening = robot::OpenRobotLines(file, request);
    if (!opening.ok())
        api::ThrowLinesNotOpened(opening);
    return std::make_unique<api::OpenRobot>(std::move(*opening.lines));
}

}  // namespace

const char* JointStateName(JointState state)
{
    switch (state) {
    case JointState::InPlace:
        return "in-place";
    case JointState::Missing:
        return "missing";
    case JointState::InTheWay:
        return "in-the-way";
    case JointState::NotChecked:
        break;
    }
    return "not-checked";
}

Robot::Robot(const std::filesystem::path& robotFile, RobotOptions options)
{
    // The options are checked before a file is read or a line opened, so a bad time-out throws
    // with nothing touched. Opened() still reads known.robot.file, so known may be moved into Impl
    // only after it.
    const robot::LinesRequest request = RequestOf(options);
    api::KnownRobot known = Known(LoadedFile(robotFile));
    std::unique_ptr<api::OpenRobot> open = Opened(known.robot.file, request);
    impl_ = std::make_shared<Impl>(std::move(known), std::move(open), robotFile, std::move(options.stop));
}

// The source is left without an impl_: it then reports closed, not active, and an empty name and
// file.
Robot::Robot(Robot&& other) noexcept : impl_(std::move(other.impl_)) {}

Robot& Robot::operator=(Robot&& other) noexcept
{
    // Without this test a self-assignment would close the very robot it should keep. Otherwise the
    // lines held so far are closed before the other robot's are taken over.
    if (this != &other) {
        Close();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

Robot::~Robot() { Close(); }

const std::string& Robot::name() const
{
    // The method returns a reference, so the empty name has to outlive the call.
    static const std::string none;
    return impl_ ? impl_->name : none;
}

const std::filesystem::path& Robot::file() const
{
    static const std::filesystem::path none;
    return impl_ ? impl_->file : none;
}

bool Robot::closed() const { return !impl_ || impl_->Closed(); }

bool Robot::active() const { return impl_ && !impl_->Closed() && impl_->Active(); }

void Robot::Close()
{
    if (impl_)
        impl_->Close();
}

std::vector<RobotLineInfo> Robot::Lines() const { return api::StateOf(impl_.get()).lines; }

std::vector<JointInfo> Robot::Joints() const
{
    const api::RobotState& state = api::StateOf(impl_.get());
    // A copy, so a calibration learnt on another thread meanwhile cannot change the joints while
    // they are walked.
    const api::KnownRobot known = state.Known();
    std::vector<JointInfo> joints;
    for (const robot::Joint& joint : known.robot.joints) {
        JointInfo info;
        info.name = joint.declared.name;
        info.line = joint.declared.line;
        info.port = api::LineInfoOf(state, joint.declared.line).port;
        info.id = joint.declared.id;
        info.rate = joint.bitRate;
        info.reverse = joint.declared.reverse;
        if (joint.declared.limitsDeg)
            info.limitsDeg = AngleRange{joint.declared.limitsDeg->low, joint.declared.limitsDeg->high};
        info.calibrated = joint.calibration.has_value();
        info.zero = robot::ZeroOf(joint);
        // Only a calibrated joint gets a range, and only when RangeOf yields one; otherwise
        // info.range stays unset, while zero is filled in either way.
        if (joint.calibration)
            if (const auto range = robot::RangeOf(joint, std::nullopt))
                info.range = AngleRange{range->low, range->high};
        joints.push_back(std::move(info));
    }
    return joints;
}

}  // namespace torvane
