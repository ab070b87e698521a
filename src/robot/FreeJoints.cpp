/*
 * Sends the free request to the line's servos in ascending ID order, the order of the map, through
 * one output built on the line's session and its remembered targets.
 */
#include "FreeJoints.h"

#include "JointLimiters.h"
#include "servo/motion/MotionLine.h"

namespace torvane::robot {

FreedJoints FreeJoints(const OpenRobotLine& line, const std::map<int, std::string>& joints,
                       servo::SilenceWatch& silence)
{
    motion::HeldLineOutput held(line.opened->Session(), line.bitRate);
    motion::RememberingOutput output(held, *line.targets);
    FreedJoints freed;
    for (const auto& [id, joint] : joints) {
        const servo::Result<int> answer = servo::SendUntilHeard(silence, id, [&, id = id] { return output.Free(id); });
        if (!answer.ok()) {
            // Joints already freed stay in reported beside the failure; those after this one are
            // not asked.
            freed.failure = FailureOn(line, joint, answer.status, answer.systemError);
            return freed;
        }
        freed.reported[joint] = answer.value;
    }
    return freed;
}

}  // namespace torvane::robot
