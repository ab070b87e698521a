#pragma once
// A line's memory of the last target it sent each servo, by any call (a move,
// a tick of a play or a glide, a control loop's write), forgotten when the
// servo is let go (the free request). A glide starts where the servo was
// sent; a servo with no memory goes straight to its target.
//
// A target counts as sent when the servo answered it, and when only its
// answer was missed (the servo most likely heard the command and acts on it).
//
// RememberingOutput puts a play's output in front of a memory, so every tick
// is noted as it goes out, not when the play ends.
//
// Threads: TargetMemory may be used from any thread (one lock, held for a
// copy or an update); RememberingOutput is the play's (its thread).
// Ownership: RememberingOutput borrows the output and the memory.
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "servo/motion/Player.h"

namespace torvane::motion {

class TargetMemory {
public:
    // Servo ID -> the last target sent.
    std::map<int, int> All() const;
    std::optional<int> LastOf(int id) const;

    void Note(int id, int target);
    void Note(const std::map<int, int>& sent);
    void Forget(int id);
    void Forget(const std::vector<int>& ids);

private:
    mutable std::mutex guard_;
    std::map<int, int> targets_;
};

// Whether an exchange's status means the target went out (answered, or only the answer missed).
bool TargetWentOut(servo::Status status);

class RememberingOutput : public MotionOutput {
public:
    RememberingOutput(MotionOutput& output, TargetMemory& memory) : output_(output), memory_(memory) {}

    servo::Result<int> SendTarget(int id, int target) override;
    servo::Status SetSpeed(int id, int value) override { return output_.SetSpeed(id, value); }
    servo::Status SetStretch(int id, int value) override { return output_.SetStretch(id, value); }
    servo::Result<int> Free(int id) override;

private:
    MotionOutput& output_;
    TargetMemory& memory_;
};

}  // namespace torvane::motion
