#pragma once
// The calibration file on disk: read through the path checks every file a
// user names gets (CheckedFileRead.h), and replaced only by a calibration
// that holds its lock.
//
// The lock is a file beside it (biped.calibration.json.lock) with an
// exclusive flock, checked as the port-map directory's locks are (PortLock.h:
// a regular file of this user, no link followed), held for as long as the
// CalibrationLock lives: a second calibration of the same robot at the same
// time is refused. Save reads the file again under the lock, puts the new
// joints in and keeps the others, and replaces it atomically (a temporary
// file renamed over it) as a file of this user (ReplaceOwnFile: never through
// another user's link, never into another user's file); a file that does not
// parse is refused, not overwritten, and so is a path that leads to the robot
// file itself.
//
// Errors: CalibrationError naming the file. Threads: a CalibrationLock is used
// by one thread; ReadCalibrationFile is reentrant. Blocking calls on local
// files, no time-outs.
#include <filesystem>
#include <memory>
#include <optional>

#include "robot/CalibrationFile.h"
#include "robot/RobotFile.h"

namespace torvane::robot {

// nullopt when there is no file; throws CalibrationError for a file that
// cannot be read or is bad.
std::optional<Calibrations> ReadCalibrationFile(const std::filesystem::path& file);

class CalibrationLock {
public:
    // Takes the lock of the robot's calibration file (CalibrationPathOf);
    // throws CalibrationError when another calibration holds it or it cannot
    // be taken.
    explicit CalibrationLock(const RobotFile& robot);
    ~CalibrationLock();
    CalibrationLock(const CalibrationLock&) = delete;
    CalibrationLock& operator=(const CalibrationLock&) = delete;

    const std::filesystem::path& File() const { return file_; }

    // Replaces the file with what it holds now and `joints` put in.
    void Save(const Calibrations& joints);

private:
    struct Held;

    std::filesystem::path file_;
    std::filesystem::path robotFile_;
    std::unique_ptr<Held> held_;
};

}  // namespace torvane::robot
