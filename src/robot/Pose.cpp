/*
 * Reads joint positions by freeing the servos and taking the position each one reports, then
 * converts it to degrees and radians. Requests that cannot be met are refused before a line is
 * touched. The lines then work at once, and their results are gathered in the robot's joint order.
 */
#include "robot/Pose.h"

#include <algorithm>

#include "EachLine.h"
#include "servo/motion/MotionLine.h"

namespace torvane::robot {

PoseReading ReadPose(const Robot& robot, RobotLines& lines, const PoseRequest& request)
{
    PoseReading reading;
    if (!request.free) {
        reading.refusal = "reading the pose frees every joint's servo (a loaded joint sags), which was not asked "
                          "for: nothing was sent";
        return reading;
    }
    // All names are checked before the first servo is freed, so a wrong last name leaves every
    // joint as it was.
    for (const std::string& name : request.joints)
        if (!robot.JointNamed(name)) {
            reading.refusal = NoSuchJoint(robot, name) + ": nothing was sent";
            return reading;
        }
    const auto asked = [&](const Joint& joint) {
        // An empty list asks for every joint.
        return request.joints.empty() ||
               std::find(request.joints.begin(), request.joints.end(), joint.declared.name) != request.joints.end();
    };
    const std::vector<OpenRobotLine>& open = lines.All();
    std::vector<std::vector<int>> ids(open.size());
    for (const Joint& joint : robot.joints)
        if (asked(joint))
            ids[LineIndexOf(lines, joint.declared.line)].push_back(joint.declared.id);
    std::vector<motion::GroupMoveResult> results(open.size());
    OnEachLine(open.size(), [&](std::size_t i) {
        if (ids[i].empty())
            return;
        results[i] = motion::FreeGroup(open[i].opened->Session(), open[i].bitRate, ids[i]);
        // A freed servo no longer holds its last target, so the remembered one must go.
        for (const auto& [id, position] : results[i].reported)
            open[i].targets->Forget(id);
        // The servo may have been freed before the failure showed, so its remembered target cannot
        // be relied on either.
        if (results[i].failedId)
            open[i].targets->Forget(*results[i].failedId);
    });
    for (const Joint& joint : robot.joints) {
        if (!asked(joint))
            continue;
        const std::size_t i = LineIndexOf(lines, joint.declared.line);
        const motion::GroupMoveResult& result = results[i];
        if (const auto reported = result.reported.find(joint.declared.id); reported != result.reported.end()) {
            const double degrees = DegreesOf(joint, reported->second);
            reading.joints.push_back({joint.declared.name, reported->second, degrees, RadiansOf(degrees)});
            reading.freed.push_back(joint.declared.name);
        } else if (result.failedId == joint.declared.id && !reading.failure) {
            reading.failure = JointFailure{joint.declared.name, open[i].name, open[i].opened->PortName(), result.status,
                                           result.systemError};
            reading.freed.push_back(joint.declared.name);
        }
    }
    return reading;
}

}  // namespace torvane::robot
