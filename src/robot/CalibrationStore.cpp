/*
 * Reads a calibration file and guards its rewriting with a lock in the same folder. Reading
 * returns nothing for a file that does not exist and throws CalibrationError for one it cannot
 * read. The lock is taken in the constructor and kept through held_ until the object is destroyed;
 * Save then reads the file afresh, lays the given joints over its entries and replaces it whole.
 */
#include "robot/CalibrationStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "CheckedFileRead.h"
#include "files/FileBytes.h"
#include "platform/PortLock.h"
#include "platform/TrustedPath.h"

namespace torvane::robot {
namespace {

namespace fs = std::filesystem;

// Compares device and inode, so different spellings of a path and links to one file match. A path
// that cannot be examined counts as different, which lets Save create a file that is not there
// yet.
bool SameFile(const fs::path& a, const fs::path& b)
{
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

struct CalibrationLock::Held {
    std::unique_ptr<platform::PortLock> lock;
};

std::optional<Calibrations> ReadCalibrationFile(const fs::path& file)
{
    const CheckedRead read = ReadCheckedFile(file, kLargestCalibrationFile);
    if (read.missing)
        return std::nullopt;
    if (!read.ok)
        throw CalibrationError(file, "", "cannot be read: " + read.problem);
    return ParseCalibration(read.bytes, file);
}

CalibrationLock::CalibrationLock(const RobotFile& robot)
    : file_(CalibrationPathOf(robot)), robotFile_(robot.path), held_(std::make_unique<Held>())
{
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    platform::PathProblem problem;
    const platform::UniqueFd directory = platform::OpenFolderFollowingSafeLinks(folder, problem);
    if (!directory)
        throw CalibrationError(file_, "", "cannot be locked: " + problem.text);
    const std::string lockName = platform::LockFileName(file_.filename().string());
    switch (const int error = platform::PortLock::Acquire(directory.Get(), file_.filename().string(), held_->lock)) {
    case 0:
        return;
    case EWOULDBLOCK:
        throw CalibrationError(file_, "", "another calibration of this robot runs (it holds " + lockName + ")");
    case EPERM:
        throw CalibrationError(file_, "", "cannot be locked: " + lockName + " is not a regular file of yours");
    default:
        throw CalibrationError(file_, "", "cannot be locked: " + lockName + ": " + std::strerror(error));
    }
}

CalibrationLock::~CalibrationLock() = default;

void CalibrationLock::Save(const Calibrations& joints)
{
    // Without this, a calibration path that leads to the robot file would replace the robot's
    // declarations with calibration entries.
    if (SameFile(file_, robotFile_))
        throw CalibrationError(file_, "", "not written: it is the robot file itself");
    // Joints not being saved keep their entries: the file is replaced whole, so what is not merged
    // here would be lost.
    Calibrations merged = ReadCalibrationFile(file_).value_or(Calibrations{});
    for (const auto& [name, joint] : joints)
        merged[name] = joint;
    bool replaced = false;
    try {
        replaced = files::ReplaceOwnFile(file_, CalibrationText(merged));
    } catch (const files::FileError& error) {
        throw CalibrationError(file_, "", std::string("not written: ") + error.what());
    }
    if (!replaced)
        throw CalibrationError(file_, "",
                               "not written: it is not a file of yours that you may replace (another user's file or "
                               "link, a read-only file, or a folder you cannot write)");
}

}  // namespace torvane::robot
