#pragma once
// PositionFeed: every position the window learns, as it learns it, taken from
// the line rather than from the window's controls: each position frame the
// window runs (a follow tick or a free request, a move, a drag step, the free
// request of a read) gives a sample with the servo's answer and, for a move,
// its target. So the plot it feeds adds no transaction of its own, and sees
// a position whether or not a control shows it.
//
// Time: each sample is stamped when its transaction ended, in seconds since
// the feed began or was last cleared. Memory: the newest kCapacity samples.
// Threads: main thread only (the gate's listeners run there).
// Ownership: the owner adds it to the gate and removes it before destroying it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "servo/LineListener.h"

namespace torvane::ui::tools {

struct PositionSample {
    double seconds = 0;  // since the feed began or was cleared
    int id = 0;  // the frame's ID (31 for "what number")
    std::optional<int> position;  // the servo's answer, when it came whole
    std::optional<int> target;  // a move's target; empty for a free request
};

// The exact angle in degrees of a servo position (27/800 degree a unit, 0 at 7500).
double AngleOfPositionExactly(double position);

class PositionFeed final : public servo::LineListener {
public:
    static constexpr std::size_t kCapacity = 100000;

    PositionFeed();

    const std::deque<PositionSample>& Samples() const { return samples_; }
    // Seconds since the feed began or was cleared, now.
    double Now() const;
    void Clear();

    void TransactionFinished(const servo::TransactionRecord& record) override;

private:
    std::deque<PositionSample> samples_;
    std::chrono::system_clock::time_point origin_;
};

}  // namespace torvane::ui::tools
