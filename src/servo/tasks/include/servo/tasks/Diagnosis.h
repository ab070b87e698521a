#pragma once
// `torvane doctor`: what stands between a user and the first servo found.
//
// Each check ends in one Finding: ok, warning or problem, what was found, and
// what fixes it. The system checks read only what the system shows (sysfs,
// /proc, /etc/group, /etc/passwd, the udev rule folders) under a root
// directory, so a test can play any machine with a folder of files:
//  - group:        may the user open the ports (in the device's group, in it
//                  only after a new login, or not in it);
//  - lost_adapter: a USB serial adapter the kernel attached and then lost
//                  (no tty under it), with brltty's udev rule claiming it;
//  - port_busy:    the process that holds a port, or a pseudo-terminal a
//                  program that ended left exclusive (an open fails busy);
//  - port_map:     whether the port-map directory is trusted, and why not;
//  - latency:      the latency timer of adapters that have one in sysfs.
// port_busy and port_map share the port list's own checks: the holder comes
// from the machine's /proc/locks for the device under the root, and the
// directory is checked where it is. A pseudo-terminal that nobody holds is
// opened for an instant to see whether it was left exclusive, as an open
// would find (it has no modem lines to raise).
// The line checks talk to a port the user named: low latency taken or not,
// the echo of harmless ID reads at each rate (exact, garbled or missing, with
// its round trip), the adapter's delivery latency that follows from it, what
// a scan costs on this adapter, and the servos on the line. An answer to the
// ID read names no servo (two servos answering at once read as the AND of
// their IDs): the servos are those a scan (LineScan.h) finds at the rates
// where the ID read was answered, in a session of its own over the port.
// They send nothing but ID reads and the scan's reads of the live stretch.
//
// Reentrant; the line checks use the port as its owner does (one thread).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "servo/Port.h"
#include "servo/session/ServoSession.h"
#include "servo/tasks/ServoSearch.h"

namespace torvane::tasks {

enum class Verdict { Ok, Warning, Problem };

// "ok", "warning", "problem"
const char* VerdictName(Verdict verdict);

struct Finding {
    Finding(std::string check, Verdict verdict, std::string found, std::string fix = {}, std::string port = {})
        : check(std::move(check)), verdict(verdict), found(std::move(found)), fix(std::move(fix)), port(std::move(port))
    {}

    std::string check;  // "group", "lost_adapter", "port_busy", "port_map", "latency", "low_latency", "echo", "scan",
            // "servos"
    Verdict verdict = Verdict::Ok;
    std::string found;  // what was found, for a person
    std::string fix;  // the command or step that fixes it; empty when there is nothing to do
    std::string port;  // the port it is about ("COM101"), or empty
    std::optional<int> bitRate;  // echo: the rate
    std::optional<double> medianMs;  // echo: the round trip of the ID reads
    std::optional<double> worstMs;
    std::optional<double> seconds;  // scan: its estimated duration
    std::vector<session::ServoAddress> servos;  // servos: every servo the scan found
};

struct PortUnderCheck {
    std::string name;  // "COM101"
    std::string device;  // "/dev/ttyUSB0"
};

struct SystemCheckRequest {
    std::filesystem::path systemRoot = "/";
    std::vector<PortUnderCheck> ports;
    std::filesystem::path portMapDirectory;
};

std::vector<Finding> CheckSystem(const SystemCheckRequest& request);

// The adapter's latency timer in ms, where its driver shows one in sysfs.
std::optional<int> LatencyTimerMs(const std::filesystem::path& systemRoot, const std::string& device);

struct LineCheckRequest {
    std::filesystem::path systemRoot = "/";
    PortUnderCheck port;
    std::optional<int> latencyTimerBeforeOpen;  // LatencyTimerMs before the port was opened
    int readsPerRate = 5;
    StopRequest stop;  // asked between the scan's probes: true ends the checks there
};

// `port` is open on `request.port`; its rate is changed (the caller closes it).
std::vector<Finding> CheckLine(servo::Port& port, const LineCheckRequest& request);

}  // namespace torvane::tasks
