/*
 * Reads the limiters of joints spread over several lines and merges them into one result.
 * ReadLimiters works through one line and stops at its first bad joint; ReadJointLimiters runs it
 * on the joints' lines, then walks the joints in the caller's order, so the outcome does not
 * depend on which line ended first.
 */
#include "JointLimiters.h"

#include "JointsByLine.h"
#include "servo/session/FailureWords.h"

namespace torvane::robot {

JointFailure FailureOn(const OpenRobotLine& line, const std::string& joint, servo::Status status, int systemError)
{
    return {joint, line.name, line.opened->PortName(), status, systemError};
}

LineLimiters ReadLimiters(const OpenRobotLine& line, const std::vector<const Joint*>& joints)
{
    LineLimiters read;
    for (const Joint* joint : joints) {
        const servo::Result<servo::ParameterBlock> block =
                line.opened->Session().ReadBlock({joint->declared.id, line.bitRate});
        if (!block.ok()) {
            read.failure = FailureOn(line, joint->declared.name, block.status, block.systemError);
            return read;
        }
        // The servo did answer here, so a block without usable limiters becomes a refusal in
        // words, not a JointFailure with a status.
        const std::optional<servo::LimiterRange> range = servo::LimiterRangeOf(block.value);
        if (!range) {
            read.refusal = joint->declared.name + " (servo " + std::to_string(joint->declared.id) + " on line " +
                           line.name + "): " + session::CheckWordsMoveRefusal();
            return read;
        }
        read.byJoint[joint->declared.name] = *range;
    }
    return read;
}

LineLimiters ReadJointLimiters(const RobotLines& lines, const std::vector<const Joint*>& joints)
{
    const std::vector<LineLimiters> byLine = OnJointsLines<LineLimiters>(lines, joints, ReadLimiters);
    LineLimiters read;
    // With A and C on one line and B on another, failures at C and B report B, which comes first.
    // Ranges are still collected after a failure is noted.
    for (const Joint* joint : joints) {
        const LineLimiters& line = byLine[LineIndexOf(lines, joint->declared.line)];
        if (const auto range = line.byJoint.find(joint->declared.name); range != line.byJoint.end())
            read.byJoint[joint->declared.name] = range->second;
        else if (read.ok() && line.failure && line.failure->joint == joint->declared.name)
            read.failure = line.failure;
        else if (read.ok() && line.refusal)
            read.refusal = line.refusal;
    }
    return read;
}

}  // namespace torvane::robot
