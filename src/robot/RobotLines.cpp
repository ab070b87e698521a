/*
 * Opens the ports of a robot's lines as one set, or reports the first problem met. Port overrides
 * are checked first, then each port is opened and its device compared with those already open, and
 * once the set is complete each line gets its bit rate and one ID read to show that its port
 * works. Until success the open ports sit in a local vector, so a failure return hands none of
 * them to the caller. RobotLines then finds an open line by name for the code that plays or sets
 * up the robot.
 */
#include "robot/RobotLines.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

#include "platform/TrustedPath.h"
#include "servo/Commands.h"
#include "servo/session/FailureWords.h"

namespace torvane::robot {
namespace {

// The device a path leads to, walked with the checks the open makes.
std::optional<dev_t> DeviceNumberOf(const std::string& device)
{
    // FindDevice fills this in, but it goes no further: a path that is not found gives nullopt,
    // and the line then takes no part in the same-adapter comparison.
    platform::PathProblem problem;
    const auto found = platform::FindDevice(device, problem);
    return found ? std::optional<dev_t>(found->status.st_rdev) : std::nullopt;
}

std::string Naming(const std::string& line, const std::string& port) { return "line " + line + " (" + port + ")"; }

std::string LineNames(const RobotFile& robot)
{
    std::string names;
    for (const RobotLine& line : robot.lines)
        names += (names.empty() ? "" : ", ") + line.name;
    return names;
}

LinesOpening Failure(LinesProblem problem, const std::string& line, const std::string& port, std::string message)
{
    // PortError is the starting status. A bad override, a refused rate and a failed echo put their
    // own status over it; a failed open and a shared adapter keep it.
    LinesOpening failure;
    failure.problem = problem;
    failure.line = line;
    failure.port = port;
    failure.status = servo::Status::PortError;
    failure.message = std::move(message);
    return failure;
}

std::optional<std::string> OverrideProblem(const RobotFile& robot, const std::string& line, const std::string& port)
{
    if (!robot.LineNamed(line))
        return "the robot has no line \"" + line + "\" to put on " + port + " (its lines: " + LineNames(robot) + ")";
    // The cast matters where char is signed: byte 0xC3 would be -61 there, below 0x20, and a port
    // path with a non-ASCII letter would be refused.
    const bool printable =
            std::none_of(port.begin(), port.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // none_of is true for an empty string, so emptiness needs its own test.
    if (port.empty() || !printable)
        return "line " + line + ": a port is named like COM9 or by a device path such as /dev/ttyUSB0";
    return std::nullopt;
}

// The rate set and the echo seen; a failure, or nullopt.
std::optional<LinesOpening> CheckEcho(const OpenRobotLine& line)
{
    servo::Transactor& transactor = line.opened->Session().Line();
    // Held until the function returns, so it spans both the rate change and the ID read.
    const servo::LineHold hold = transactor.Hold();
    const std::string naming = Naming(line.name, line.opened->PortName());
    if (const servo::PortResult rate = transactor.SetBitRate(line.bitRate); !rate.ok()) {
        LinesOpening failure = Failure(LinesProblem::RateRefused, line.name, line.opened->PortName(),
                                       naming + ": the port cannot run " + std::to_string(line.bitRate) +
                                               " bit/s: " + servo::Describe(rate.status, rate.systemError));
        failure.status = rate.status;
        failure.systemError = rate.systemError;
        return failure;
    }
    const servo::Result<int> id = servo::ReadServoId(transactor);
    // Only a port failure counts. A read that fails in another way lets the line pass, and the ID
    // itself is not used.
    if (!session::IsPortFailure(id.status))
        return std::nullopt;
    LinesOpening failure = Failure(LinesProblem::NoEcho, line.name, line.opened->PortName(),
                                   naming + " at " + std::to_string(line.bitRate) +
                                           " bit/s: " + servo::Describe(id.status, id.systemError));
    failure.status = id.status;
    failure.systemError = id.systemError;
    return failure;
}

}  // namespace

// Gives nullptr for an unknown name. The pointer leads into lines_, so it is good only while this
// RobotLines lives and its vector is unchanged.
const OpenRobotLine* RobotLines::Named(const std::string& line) const
{
    const auto found =
            std::find_if(lines_.begin(), lines_.end(), [&](const OpenRobotLine& open) { return open.name == line; });
    return found == lines_.end() ? nullptr : &*found;
}

LinesOpening OpenRobotLines(const RobotFile& robot, const LinesRequest& request)
{
    // Every override is checked before the first port is opened, so a mistyped line name touches
    // no device.
    for (const auto& [line, port] : request.ports)
        if (auto problem = OverrideProblem(robot, line, port)) {
            LinesOpening failure = Failure(LinesProblem::BadOverride, line, port, std::move(*problem));
            failure.status = servo::Status::InvalidValue;
            return failure;
        }
    std::vector<OpenRobotLine> open;
    std::vector<std::optional<dev_t>> devices;
    for (const RobotLine& line : robot.lines) {
        const auto given = request.ports.find(line.name);
        const std::string port = given == request.ports.end() ? line.port : given->second;
        tasks::LineOpening opening = tasks::OpenLine({port, request.portMapDirectory, request.timeout});
        // Stays empty if the device cannot be told. A busy port is looked up as well, because it
        // may be busy through an earlier line of this very loop, and "one adapter" says more than
        // "busy".
        std::optional<dev_t> device;
        if (opening.ok())
            device = DeviceNumberOf(opening.line->DevicePath());
        else if (opening.systemError == EBUSY)
            if (const auto path = servo::DeviceOfPortName(port, request.portMapDirectory))
                device = DeviceNumberOf(*path);
        // devices runs in step with open. Device numbers are compared rather than port names, so
        // two names for one device still match; this comes before the check for a failed open so
        // that the busy case is reported as SameAdapter.
        for (std::size_t i = 0; device && i < open.size(); ++i)
            if (devices[i] == device) {
                LinesOpening failure =
                        Failure(LinesProblem::SameAdapter, line.name, port,
                                "lines " + open[i].name + " (" + open[i].opened->PortName() + ") and " + line.name +
                                        " (" + port + ") name one adapter: give each line a port of its own");
                failure.otherLine = open[i].name;
                return failure;
            }
        if (!opening.ok()) {
            LinesOpening failure =
                    Failure(LinesProblem::OpenFailed, line.name, port, "line " + line.name + ": " + opening.message);
            failure.systemError = opening.systemError;
            return failure;
        }
        open.push_back({line.name, line.bitRate, std::move(opening.line)});
        devices.push_back(device);
    }
    // Runs only once the whole set is open and compared, so no rate is set here for a robot with a
    // line that cannot be opened.
    for (const OpenRobotLine& line : open)
        if (auto failure = CheckEcho(line))
            return std::move(*failure);
    LinesOpening opened;
    opened.lines.emplace(std::move(open));
    return opened;
}

}  // namespace torvane::robot
