// torvane motion record FILE --id 3,4: the servos let go and their positions
// appended to FILE as a frame (torvane::Motion::Record); the file is made,
// at the servos' rate, when missing. With --robot, the joints' angles in
// degrees, into a motion by joint names for that robot
// (torvane::Robot::RecordFrame).
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>

#include "CommonOptions.h"
#include "Context.h"
#include "Failure.h"
#include "Registry.h"
#include "ServoText.h"
#include "RobotText.h"
#include "torvane/JointMotion.hpp"
#include "torvane/Motion.hpp"

namespace torvane::cli {
namespace {

// Lets servos or joints go and appends the positions they are read at to a motion file as one
// frame. Run records by servo IDs and hands over to RecordOnRobot when a robot file is given. Both
// paths refuse unfit options first, load the existing motion or start an empty one, and look for
// an interruption before the recording call. The frame is then reported by its number, which is
// the count of frames once it has been added.
struct RecordArguments {
    std::string file;
    IdListOption ids;
    std::string name;
    int durationMs = 1000;
    std::string robot;
    std::string joints;
};

int RecordOnRobot(const RecordArguments& arguments, Context& context)
{
    // The robot path takes its joints by name, so an ID list or a rate is refused rather than
    // ignored.
    if (arguments.ids.Given() || context.common().rate)
        FailUsage("--robot records joints by name: give them with --joints, not --id or --rate");
    torvane::RecordFrameOptions options{.duration = std::chrono::milliseconds(arguments.durationMs),
                                        .name = arguments.name};
    // Without --joints the field keeps its default, which the option's help describes as all
    // joints.
    if (!arguments.joints.empty())
        options.joints = JointNamesOf("--joints", arguments.joints);
    torvane::Robot& robot = context.OpenRobot(arguments.robot);
    // The last look for Ctrl+C in this function before RecordFrame lets the joints go.
    context.StopIfInterrupted();
    // The motion as it was, read before the joints go free: the frame's
    // number and name come from it, so nothing after the save can fail.
    torvane::JointMotion motion = std::filesystem::exists(arguments.file) ? torvane::JointMotion::Load(arguments.file)
                                                                          : torvane::JointMotion(robot.name());
    const torvane::JointFrame frame = robot.RecordFrame(arguments.file, options);
    // RecordFrame was given the path, not this object, so the frame is added to the copy in memory
    // as well. That makes the number and FrameName below agree with it: after a motion of four
    // frames, number is 5 and the name is asked for with index 4.
    motion.AddFrame(frame);
    const std::size_t number = motion.frames().size();
    std::string angles;
    for (const auto& [joint, degrees] : frame.positionsDeg)
        angles += (angles.empty() ? "" : " ") + joint + "=" + DegreesText(degrees);
    Json result = {{"file", arguments.file},
                   {"frame", number},
                   {"robot", robot.name()},
                   {"positions_deg", frame.positionsDeg}};
    // The key is left out when no name was given, so a reader of the JSON never meets an empty
    // one.
    if (!arguments.name.empty())
        result["name"] = arguments.name;
    context.output().Result(result, motion.FrameName(number - 1) + " of " + arguments.file + " (" +
                                            std::to_string(arguments.durationMs) + " ms): " + angles +
                                            "; the joints are free");
    return kDone;
}

int Run(const RecordArguments& arguments, Context& context)
{
    if (!arguments.robot.empty())
        return RecordOnRobot(arguments, context);
    // Both options mean something only with a robot file, which has been ruled out by this point.
    if (!arguments.joints.empty() || !context.common().linePorts.empty())
        FailUsage("--joints and --line are for a robot's joints: give the robot file with --robot");
    const std::string& path = arguments.file;
    const std::optional<std::vector<int>> ids = arguments.ids.Ids();
    if (!ids)
        FailUsage("give the servos of the frame with --id, e.g. --id 3,4");
    // With an error code, exists returns false instead of throwing when the path cannot be
    // queried.
    std::error_code error;
    std::optional<torvane::Motion> motion;
    if (std::filesystem::exists(path, error))
        motion = torvane::Motion::Load(path);
    // The rate is settled in three steps. An existing motion fixes it, and --rate may then only
    // repeat the same value: a file at 115200 accepts --rate 115200 and refuses any other. With a
    // new file --rate decides, and when that is missing too the value stays empty and is left to
    // the group.
    std::optional<int> rate = context.common().rate;
    if (motion && rate && *rate != motion->rate())
        FailUsage(path + " is a motion at " + std::to_string(motion->rate()) + " bit/s, not --rate " +
                  std::to_string(*rate));
    if (motion)
        rate = motion->rate();
    torvane::Line& line = context.OpenLine();
    torvane::Group group = line.Group(*ids, rate);
    // A new motion takes the rate the group ended up with, so the rate is known even when none was
    // asked for. This has to follow the creation of the group.
    if (!motion)
        motion.emplace(group.rate());
    // Placed after the servos have been looked up and before Record, so a Ctrl+C during the lookup
    // leaves them holding and the file as it was.
    context.StopIfInterrupted();
    const std::map<int, int> pose =
            motion->Record(group, path, std::chrono::milliseconds(arguments.durationMs), arguments.name);
    // Record has added the frame to this motion, so the size is the new frame's number counted
    // from 1, while FrameName counts from 0.
    const std::size_t number = motion->frames().size();
    Json result = {{"file", path}, {"frame", number}, {"rate", motion->rate()}, {"positions", ServoValuesJson(pose)}};
    if (!arguments.name.empty())
        result["name"] = arguments.name;
    context.output().Result(result, motion->FrameName(number - 1) + " of " + path + " (" +
                                            std::to_string(arguments.durationMs) + " ms): " + ServoValuesText(pose) +
                                            "; the servos are free");
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    // Shared with the returned runner, because the parser writes into these fields only after
    // Define has returned.
    auto arguments = std::make_shared<RecordArguments>();
    command.add_option("FILE", arguments->file, "the motion file (JSON)")->required();
    arguments->ids.AddTo(command, "the servos of the frame: a list of IDs and ranges, e.g. 3,4 or 0-5,9");
    command.add_option("--name", arguments->name, "the frame's name");
    // The upper bound, 3600000 ms, is one hour; the lower one keeps a frame from having no
    // duration.
    command.add_option("--duration", arguments->durationMs, "the frame's duration in ms (default 1000)")
            ->check(CLI::Range(1, 3600000));
    command.add_option("--robot", arguments->robot,
                       "ROBOT.yaml: record the joints' angles in degrees, into a motion by joint names for it");
    command.add_option("--joints", arguments->joints,
                       "with --robot: the joints of the frame, e.g. left_knee,right_knee (default: all)");
    AddLinePortsOption(command, common);
    AddLineOptions(command, common);
    AddRateOption(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "record",
        .family = "motion",
        .summary = "let the servos go and append their positions to FILE as a frame",
        .description = "let the servos go and append their positions to FILE as a frame (the file is created, with "
                       "the line's rate, when missing); with --robot, the joints' angles in degrees",
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
