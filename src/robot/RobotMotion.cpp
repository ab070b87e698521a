/*
 * Turns a motion written in joint names and degrees into one motion per line in servo IDs and
 * positions, and checks its targets before it is played. ResolveJointMotion works from the robot
 * alone and builds the RobotMotion; CheckRobotMotion takes that result, reads the limiters over
 * the open lines and holds every frame's targets against them. Both end at the first refusal,
 * which is worded for the person who wrote the motion.
 */
#include "robot/RobotMotion.h"

#include "EachLine.h"
#include "JointLimiters.h"
#include "files/PrintableText.h"

namespace torvane::robot {
namespace {

using motion::JointFrame;

using motion::JointMotion;

// The frame as the line plays it: its joints' positions, speed and stretch by ID.
motion::MotionFrame LineFrame(const Robot& robot, const JointFrame& frame, const LineMotion& line)
{
    // Name, duration and ease are copied unchanged, so the lines keep the same timing. The three
    // maps are looked up separately because a frame may give one of them for a joint and leave out
    // the others; what is left out stays out.
    motion::MotionFrame played{frame.name, frame.durationMs, {}, {}, {}, frame.ease};
    for (const auto& [id, name] : line.joints) {
        if (const auto degrees = frame.positionsDeg.find(name); degrees != frame.positionsDeg.end())
            played.positions[id] = PositionOf(*robot.JointNamed(name), degrees->second);
        if (const auto speed = frame.speed.find(name); speed != frame.speed.end())
            played.speed[id] = speed->second;
        if (const auto stretch = frame.stretch.find(name); stretch != frame.stretch.end())
            played.stretch[id] = stretch->second;
    }
    return played;
}

}  // namespace

MotionResolution ResolveJointMotion(const Robot& robot, const JointMotion& motion)
{
    MotionResolution resolution;
    if (motion.robot != robot.file.name) {
        resolution.refusal = "the motion is for the robot \"" + files::Printable(files::Excerpt(motion.robot)) +
                             "\", and the robot file is of \"" + files::Printable(robot.file.name) +
                             "\": nothing was sent";
        return resolution;
    }
    // Has to come before the code below, which reads frames.front().
    if (motion.frames.empty()) {
        resolution.refusal = std::string("the motion has no frames: nothing was sent");
        return resolution;
    }
    // Every joint of a later frame, or of its speed and stretch, is one of the first frame's.
    for (const std::string& name : motion.Joints())
        if (!robot.JointNamed(name)) {
            resolution.refusal = motion::FrameNaming(0, motion.frames.front().name) +
                                 ": positions_deg: " + NoSuchJoint(robot, name) + ": nothing was sent";
            return resolution;
        }
    RobotMotion resolved{motion, {}};
    for (const RobotLine& line : robot.file.lines) {
        LineMotion played{line.name, {line.bitRate, {}, {}}, {}};
        // Filled before the frames, since LineFrame walks played.joints. The first frame decides
        // which joints take part.
        for (const Joint& joint : robot.joints)
            if (joint.declared.line == line.name && motion.frames.front().positionsDeg.contains(joint.declared.name))
                played.joints[joint.declared.id] = joint.declared.name;
        // A line with no joint in the motion is dropped, so an index into resolved.lines is not an
        // index into robot.file.lines.
        if (played.joints.empty())
            continue;
        // Each line gets every frame, even one that moves none of its joints, so a frame index
        // means the same on every line and in the source motion.
        for (const JointFrame& frame : motion.frames)
            played.motion.frames.push_back(LineFrame(robot, frame, played));
        resolved.lines.push_back(std::move(played));
    }
    resolution.motion = std::move(resolved);
    return resolution;
}

MotionCheck CheckRobotMotion(const Robot& robot, RobotLines& lines, const RobotMotion& motion)
{
    // joints[i] belongs to motion.lines[i]. The pointers lead into robot.joints.
    std::vector<std::vector<const Joint*>> joints(motion.lines.size());
    for (std::size_t i = 0; i < motion.lines.size(); ++i)
        for (const Joint& joint : robot.joints)
            if (joint.declared.line == motion.lines[i].line &&
                motion.source.frames.front().positionsDeg.contains(joint.declared.name))
                joints[i].push_back(&joint);
    // Sized beforehand, so each call below writes only its own element and the lines need no lock
    // between them.
    std::vector<LineLimiters> read(motion.lines.size());
    OnEachLine(motion.lines.size(),
               [&](std::size_t i) { read[i] = ReadLimiters(*lines.Named(motion.lines[i].line), joints[i]); });
    MotionCheck check;
    for (const LineLimiters& line : read)
        if (!line.ok()) {
            check.failure = line.failure;
            check.refusal = line.refusal;
            return check;
        }
    // Frames are the outer loop so that the earliest bad frame is named: with a bad target in
    // frame 2 of the first line and in frame 1 of the second, the refusal is about frame 1.
    for (std::size_t index = 0; index < motion.source.frames.size(); ++index) {
        const JointFrame& frame = motion.source.frames[index];
        for (std::size_t i = 0; i < motion.lines.size(); ++i)
            for (const Joint* joint : joints[i]) {
                const auto degrees = frame.positionsDeg.find(joint->declared.name);
                // A later frame may leave a joint out; it then has no target to check.
                if (degrees == frame.positionsDeg.end())
                    continue;
                const TargetCheck target =
                        CheckTarget(*joint, degrees->second, read[i].byJoint.at(joint->declared.name));
                if (target.refusal) {
                    check.refusal = motion::FrameNaming(index, frame.name) + ": " + *target.refusal;
                    return check;
                }
            }
    }
    return check;
}

}  // namespace torvane::robot
