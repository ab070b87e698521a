/*
 * Checks a list of timed shaft positions once, at construction, and then turns any elapsed time
 * into a position by linear interpolation. PositionAt relies on the checked order and changes
 * nothing, so the same arguments give the same result.
 */
#include "sim/ShaftPath.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace torvane::sim {

namespace {

std::string PointText(std::size_t index, const PathPoint& point)
{
    return "point " + std::to_string(index + 1) + " (" + std::to_string(point.at.count()) + ":" +
           std::to_string(point.position) + ")";
}

}  // namespace

ShaftPath::ShaftPath(std::vector<PathPoint> points) : points_(std::move(points))
{
    if (points_.empty())
        throw std::invalid_argument("a path needs at least one point");
    if (points_.size() > kMaxPathPoints)
        throw std::invalid_argument("a path has at most " + std::to_string(kMaxPathPoints) + " points");
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const PathPoint& point = points_[i];
        if (point.at.count() < 0 || point.at > kMaxPathTime)
            throw std::invalid_argument(PointText(i, point) + ": its time is 0.." +
                                        std::to_string(kMaxPathTime.count()) + " ms");
        // Strictly rising times keep the divisor in PositionAt above zero; two points at the same
        // time would divide by zero.
        if (i > 0 && point.at <= points_[i - 1].at)
            throw std::invalid_argument(PointText(i, point) + ": its time must come after the point before");
        if (point.position < 0 || point.position > kHighestPathPosition)
            throw std::invalid_argument(PointText(i, point) + ": its position is 0.." +
                                        std::to_string(kHighestPathPosition));
    }
}

double ShaftPath::PositionAt(std::chrono::steady_clock::duration elapsed, double start) const
{
    const double ms = std::max(0.0, std::chrono::duration<double, std::milli>(elapsed).count());
    double fromTime = 0, fromPosition = start;
    // Walks to the first point still ahead. From start 7500 with a first point 8500 at 1000 ms,
    // 250 ms gives 7500 + 1000 * 250 / 1000 = 7750. A first point at 0 ms replaces the start at
    // once, and after the last point its position holds.
    for (const PathPoint& point : points_) {
        const double toTime = static_cast<double>(point.at.count());
        if (ms < toTime)
            return fromPosition + (point.position - fromPosition) * (ms - fromTime) / (toTime - fromTime);
        fromTime = toTime;
        fromPosition = point.position;
    }
    return fromPosition;
}

}  // namespace torvane::sim
