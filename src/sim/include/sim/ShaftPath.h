#pragma once
// A hand turning a free servo's shaft: the (time, position) points it takes
// the shaft through, time counted from when the path is given to the servo.
// Between two points the shaft moves at an even pace; before the first point
// it moves from where it was toward it (a first point at 0 ms puts it there
// at once); after the last point the hand holds it there.
//
// A path has 1..kMaxPathPoints points, times rising strictly from 0 up to
// kMaxPathTime, positions 0..16383 (what a position answer carries); the
// constructor throws std::invalid_argument naming the point at fault.
//
// Pure value, no clock of its own, no threads.
#include <chrono>
#include <cstddef>
#include <vector>

namespace torvane::sim {

constexpr std::size_t kMaxPathPoints = 1000;
constexpr std::chrono::milliseconds kMaxPathTime{3600 * 1000};
constexpr int kHighestPathPosition = 16383;

struct PathPoint {
    std::chrono::milliseconds at{0};  // from the moment the path is given
    int position = 0;
};

class ShaftPath {
public:
    explicit ShaftPath(std::vector<PathPoint> points);

    // Where the hand holds the shaft `elapsed` after the path was given, for a
    // shaft that was at `start` then.
    double PositionAt(std::chrono::steady_clock::duration elapsed, double start) const;
    const std::vector<PathPoint>& Points() const { return points_; }

private:
    std::vector<PathPoint> points_;
};

}  // namespace torvane::sim
