#pragma once
// Work on some of a robot's joints, line by line, the lines at once
// (EachLine.h): each line gets its own joints, in the order given, and only
// the lines that have any run, so work on one line stays on the caller's
// thread.
#include <cstddef>
#include <vector>

#include "EachLine.h"
#include "robot/Joint.h"
#include "robot/RobotLines.h"

namespace torvane::robot {

// The joints grouped by their line, in the order of lines.All().
inline std::vector<std::vector<const Joint*>> JointsByLine(const RobotLines& lines,
                                                           const std::vector<const Joint*>& joints)
{
    std::vector<std::vector<const Joint*>> byLine(lines.All().size());
    for (const Joint* joint : joints)
        byLine[LineIndexOf(lines, joint->declared.line)].push_back(joint);
    return byLine;
}

// work(line, itsJoints) for each line with joints; the results by line index
// (a default Result for the lines without).
template <class Result, class Work>
std::vector<Result> OnJointsLines(const RobotLines& lines, const std::vector<const Joint*>& joints, Work work)
{
    const std::vector<std::vector<const Joint*>> byLine = JointsByLine(lines, joints);
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < byLine.size(); ++i)
        if (!byLine[i].empty())
            active.push_back(i);
    std::vector<Result> results(byLine.size());
    OnEachLine(active.size(), [&](std::size_t k) {
        const std::size_t i = active[k];
        results[i] = work(lines.All()[i], byLine[i]);
    });
    return results;
}

}  // namespace torvane::robot
