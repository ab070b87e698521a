/*
 * Adds the robot's present pose to a motion file as its last frame. Reading a pose frees the
 * servos, so a motion for another robot, an unknown joint, a bad frame or a file that cannot be
 * saved is refused first. Then the pose is read, made into a frame, checked for positions no
 * target can have, and saved. If one of these last steps fails, the record still carries the pose,
 * since the joints have been let go by then.
 */
#include "robot/PoseRecording.h"

#include <algorithm>
#include <system_error>

#include "files/PrintableText.h"
#include "servo/Frames.h"

namespace torvane::robot {
namespace {

// The motion the frame goes into: the file's, or a new one for this robot.
motion::JointMotion MotionToRecordInto(const Robot& robot, const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return {robot.file.name, {}};
    motion::JointMotion recorded = motion::LoadJointMotion(file);
    if (recorded.robot != robot.file.name)
        throw motion::MotionError(file.string() + " is a motion for the robot \"" +
                                  files::Printable(files::Excerpt(recorded.robot)) + "\", not \"" +
                                  files::Printable(robot.file.name) + "\"");
    return recorded;
}

// Returns the reason to refuse, or nothing. On success recorded holds the loaded motion, to which
// RecordPose appends, so the file is read once.
std::optional<std::string> RefusalBeforeFreeing(const Robot& robot, const std::filesystem::path& file,
                                                const RecordRequest& request, motion::JointMotion& recorded)
{
    try {
        recorded = MotionToRecordInto(robot, file);
        // The frame as it will be, but for the angles only the servos can tell.
        motion::JointFrame shape{request.name, request.durationMs, {}, {}, {}, motion::Ease::Linear};
        for (const Joint& joint : robot.joints)
            if (request.joints.empty() ||
                std::find(request.joints.begin(), request.joints.end(), joint.declared.name) != request.joints.end())
                shape.positionsDeg[joint.declared.name] = 0;
        for (const std::string& name : request.joints)
            if (!robot.JointNamed(name))
                return NoSuchJoint(robot, name);
        // The first frame of a motion has none before it and is checked against its own joints; a
        // later one is checked against the first recorded frame.
        const motion::JointAngles first =
                recorded.frames.empty() ? shape.positionsDeg : recorded.frames.front().positionsDeg;
        if (auto problem = motion::CheckJointFrame(shape, recorded.frames.size(), first))
            return file.string() + ": " + *problem;
        motion::CheckSavable(file);
    } catch (const motion::MotionError& error) {
        return error.what();
    }
    return std::nullopt;
}

}  // namespace

motion::JointFrame FrameOfPose(const PoseReading& pose, int durationMs, const std::string& name)
{
    motion::JointFrame frame{name, durationMs, {}, {}, {}, motion::Ease::Linear};
    for (const JointReading& joint : pose.joints)
        frame.positionsDeg[joint.joint] = joint.degrees;
    return frame;
}

PoseRecord RecordPose(const Robot& robot, RobotLines& lines, const std::filesystem::path& file,
                      const RecordRequest& request)
{
    PoseRecord record;
    motion::JointMotion recorded;
    if (auto refusal = RefusalBeforeFreeing(robot, file, request, recorded)) {
        record.refusal = motion::NothingLetGo(*refusal);
        return record;
    }
    // The true gives ReadPose its leave to free the servos; the names have been checked by now.
    record.pose = ReadPose(robot, lines, {true, request.joints});
    if (!record.pose.ok())
        return record;
    record.frame = FrameOfPose(record.pose, request.durationMs, request.name);
    // A position equal to kFreeRequest is refused, one equal to kLargestTarget passes. One bad
    // joint keeps the whole frame out of the file.
    for (const JointReading& joint : record.pose.joints)
        if (joint.position <= servo::kFreeRequest || joint.position > servo::kLargestTarget) {
            record.notSaved = joint.joint + " reports position " + std::to_string(joint.position) +
                              ", which no target can be; nothing was recorded";
            return record;
        }
    recorded.frames.push_back(record.frame);
    // Taken after the append: in a motion that had three frames the new one has index 3.
    record.frameIndex = recorded.frames.size() - 1;
    try {
        motion::SaveJointMotion(file, recorded);
    } catch (const motion::MotionError& error) {
        // The message is given the angles too, as the file does not have them.
        record.notSaved = motion::PoseNotSaved(error.what(), record.frame.positionsDeg);
    }
    return record;
}

}  // namespace torvane::robot
