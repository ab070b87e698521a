#pragma once
// Opening a servo line for a program without a window: the port by the name
// the window shows ("COM9"), by a device path, or, when none is given, the
// only port the machine has; the line in the fast style (WaitRules.h), with
// a fixed time-out when one is asked for.
//
// A failure comes as data: no port at all, several to choose from (each as
// the port survey tells it: whether this user can open it, and why not), or
// why the chosen one cannot be opened (permission, busy with its holder,
// missing). Without a port named none is chosen among several, not even the
// only one this user can open: a frame must not go to a device the user did
// not mean. Each front end words the hint for its own user (an option, a
// keyword argument, a constructor).
//
// Threads: an OpenedLine is used as its session says (ServoSession.h).
// Ownership: the OpenedLine owns its port and session; destroying it closes
// the port and puts the device's settings back.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "servo/PortSurvey.h"
#include "servo/PosixPort.h"
#include "servo/session/ServoSession.h"

namespace torvane::tasks {

struct LineRequest {
    std::optional<std::string> port;  // a name or a device path; empty: the only port present
    std::filesystem::path portMapDirectory = servo::DefaultPortMapDirectory();
    std::optional<std::chrono::milliseconds> timeout;  // replaces the waits derived from wire time
};

class OpenedLine {
public:
    OpenedLine(std::string portName, std::optional<std::chrono::milliseconds> timeout);
    OpenedLine(const OpenedLine&) = delete;
    OpenedLine& operator=(const OpenedLine&) = delete;

    const std::string& PortName() const { return portName_; }
    const std::string& DevicePath() const { return port_.DevicePath(); }
    servo::PosixPort& Port() { return port_; }
    session::ServoSession& Session() { return session_; }

private:
    std::string portName_;
    servo::PosixPort port_;
    session::ServoSession session_;
};

enum class LineProblem { None, NoPort, SeveralPorts, OpenFailed };

struct LineOpening {
    std::unique_ptr<OpenedLine> line;  // set when opened
    LineProblem problem = LineProblem::None;
    int systemError = 0;
    std::string message;  // OpenFailed: why, for the user
    std::vector<servo::PortReport> ports;  // SeveralPorts: the ports to choose from, as the survey tells them
    std::string port;  // the port chosen, also when it could not be opened

    bool ok() const { return line != nullptr; }
};

struct PortChoice {
    std::optional<std::string> port;  // the port to open
    LineProblem problem = LineProblem::None;
};

// The port to open: the one asked for, else the only one of `present`.
PortChoice ChoosePort(const std::optional<std::string>& asked, const std::vector<std::string>& present);

LineOpening OpenLine(const LineRequest& request);

// "no serial port found — plug in the servo line's adapter"; the front end
// adds how to name a device. The two parts: "no serial port found", and
// "plug in the servo line's adapter".
std::string NoPortText();
std::string NoPortProblem();
std::string NoPortRemedy();

// "several ports (COM1: permission denied — only its owner may open it;
// COM42: can be opened)", with ", none of which can be opened" where none
// can; the front end adds how to choose one (suggesting OpenablePort).
std::string SeveralPortsText(const std::vector<servo::PortReport>& ports);

// The first port this user can open, to suggest; nullopt when none can.
std::optional<std::string> OpenablePort(const std::vector<servo::PortReport>& ports);

// The word scripts see for an open that failed with `systemError`:
// "not-permitted", "busy", "missing" or "open-failed".
std::string OpenFailureStatus(int systemError);

}  // namespace torvane::tasks
