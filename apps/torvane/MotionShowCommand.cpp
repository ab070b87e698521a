// torvane motion show FILE: a motion file's frames as a table, by servo IDs
// or, for a motion by joint names, by joint in degrees.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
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

// Prints the frames of a motion file without opening a line or a robot. Run looks at the kind of
// motion and either prints the servo table itself or leaves a motion by joint names to
// ShowByJoints. Each frame is handed to Output once, as a JSON object from FrameJson together with
// a text row from FrameRow, while titles and headers are text only. The headers and the rows are
// built in separate places, so their column widths have to be changed together.
struct ShowArguments {
    std::string file;
};

// The index counts from 0 and is shown from 1. Name, speed and stretch appear only when the frame
// has them, so a missing key means that the file set nothing.
Json FrameJson(const torvane::Frame& frame, std::size_t index)
{
    Json object = {{"frame", index + 1},
                   {"duration_ms", frame.duration.count()},
                   {"ease", torvane::EaseName(frame.ease)},
                   {"positions", ServoValuesJson(frame.positions)}};
    if (!frame.name.empty())
        object["name"] = frame.name;
    if (!frame.speed.empty())
        object["speed"] = ServoValuesJson(frame.speed);
    if (!frame.stretch.empty())
        object["stretch"] = ServoValuesJson(frame.stretch);
    return object;
}

// The columns follow ids, the servos of the whole motion, not those of this frame; that keeps the
// rows aligned when a frame moves only some of them.
std::string FrameRow(const torvane::Frame& frame, std::size_t index, const std::vector<int>& ids)
{
    char start[48];
    // For usual values these fields take 6+1+5+5+7+1 = 25 characters, the length of the header's
    // "frame  duration  ease    ", so the first servo column starts right under its title.
    // snprintf cuts longer values off at the buffer's end instead of overrunning it.
    std::snprintf(start, sizeof start, "%-6zu %5lld ms  %-7s ", index + 1,
                  static_cast<long long>(frame.duration.count()), torvane::EaseName(frame.ease));
    std::string row = start;
    for (const int id : ids) {
        // A servo this frame leaves out shows "-", which keeps it apart from a real position of 0.
        const auto position = frame.positions.find(id);
        std::string cell = position == frame.positions.end() ? "-" : std::to_string(position->second);
        // Pads to seven characters, so "7500" gets three spaces; the same call would cut a longer
        // text. The header in Run uses the same width.
        cell.resize(7, ' ');
        row += cell;
    }
    // The name varies in length, so it comes after the aligned columns, and speed and stretch
    // follow it as free text.
    row += frame.name;
    if (!frame.speed.empty())
        row += "  speed " + ServoValuesText(frame.speed);
    if (!frame.stretch.empty())
        row += "  stretch " + ServoValuesText(frame.stretch);
    return row;
}

// The maps here are keyed by joint name and go into JSON directly, without the conversion that
// integer servo IDs need.
Json FrameJson(const torvane::JointFrame& frame, std::size_t index)
{
    Json object = {{"frame", index + 1},
                   {"duration_ms", frame.duration.count()},
                   {"ease", torvane::EaseName(frame.ease)},
                   {"positions_deg", frame.positionsDeg}};
    if (!frame.name.empty())
        object["name"] = frame.name;
    if (!frame.speed.empty())
        object["speed"] = frame.speed;
    if (!frame.stretch.empty())
        object["stretch"] = frame.stretch;
    return object;
}

// "left_knee=60 right_knee=40"
std::string JointValuesText(const std::map<std::string, int>& values)
{
    std::string text;
    for (const auto& [joint, value] : values)
        text += (text.empty() ? "" : " ") + joint + "=" + std::to_string(value);
    return text;
}

// Wide enough for the joint's name and an angle ("-135.0°").
std::size_t ColumnWidth(const std::string& joint) { return std::max<std::size_t>(joint.size(), 7) + 1; }

std::string FrameRow(const torvane::JointFrame& frame, std::size_t index, const std::vector<std::string>& joints)
{
    char start[48];
    // The same 25-character start as in the table by servo IDs, matching the header in
    // ShowByJoints.
    std::snprintf(start, sizeof start, "%-6zu %5lld ms  %-7s ", index + 1,
                  static_cast<long long>(frame.duration.count()), torvane::EaseName(frame.ease));
    std::string row = start;
    for (const std::string& joint : joints) {
        const auto angle = frame.positionsDeg.find(joint);
        // The width depends on the joint: "left_knee" has nine characters and gets a column of 10,
        // while a name of three gets 8, the minimum. The header calls ColumnWidth too, which keeps
        // the titles above their angles.
        row += Padded(angle == frame.positionsDeg.end() ? "-" : DegreesText(angle->second), ColumnWidth(joint));
    }
    row += frame.name;
    if (!frame.speed.empty())
        row += "  speed " + JointValuesText(frame.speed);
    if (!frame.stretch.empty())
        row += "  stretch " + JointValuesText(frame.stretch);
    return row;
}

int ShowByJoints(const ShowArguments& arguments, Output& output)
{
    const torvane::JointMotion motion = torvane::JointMotion::Load(arguments.file);
    // Taken once and used for both the header and the rows, so the columns come in the same order.
    const std::vector<std::string> joints = motion.joints();
    std::string header = "frame  duration  ease    ";
    for (const std::string& joint : joints)
        header += Padded(joint, ColumnWidth(joint));
    output.TextOnly(arguments.file + ": a motion by joint names for the robot \"" + motion.robot() + "\", " +
                    std::to_string(motion.frames().size()) + " frames, in degrees");
    output.TextOnly(header + "name");
    for (std::size_t index = 0; index < motion.frames().size(); ++index)
        output.Result(FrameJson(motion.frames()[index], index), FrameRow(motion.frames()[index], index, joints));
    return kDone;
}

int Run(const ShowArguments& arguments, Context& context)
{
    if (torvane::MotionKindOf(arguments.file) == torvane::MotionKind::ByJointNames)
        return ShowByJoints(arguments, context.output());
    const torvane::Motion motion = torvane::Motion::Load(arguments.file);
    // One list sets the column order for the header and for each row.
    const std::vector<int> ids = motion.ids();
    Output& output = context.output();
    std::string header = "frame  duration  ease    ";
    for (const int id : ids) {
        std::string column = std::to_string(id);
        column.resize(7, ' ');
        header += column;
    }
    output.TextOnly(arguments.file + ": " + std::to_string(motion.rate()) + " bit/s, " +
                    std::to_string(motion.frames().size()) + " frames");
    // Labels are printed as lines of their own above the table, because the columns are headed by
    // the bare IDs.
    for (const auto& [id, label] : motion.labels())
        output.TextOnly("  servo " + std::to_string(id) + ": " + label);
    output.TextOnly(header + "name");
    for (std::size_t index = 0; index < motion.frames().size(); ++index)
        output.Result(FrameJson(motion.frames()[index], index), FrameRow(motion.frames()[index], index, ids));
    return kDone;
}

Runner Define(CLI::App& command, CommonOptions& common)
{
    auto arguments = std::make_shared<ShowArguments>();
    command.add_option("FILE", arguments->file, "the motion file (JSON)")->required();
    // Only output options are added: showing a file needs neither a port nor a rate.
    AddOutputOptions(command, common);
    return [arguments](Context& context) { return Run(*arguments, context); };
}

const Registration kRegistered{{
        .name = "show",
        .family = "motion",
        .summary = "print a motion file's frames as a table",
        .define = Define,
}};

}  // namespace
}  // namespace torvane::cli
