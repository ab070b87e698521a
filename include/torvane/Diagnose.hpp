#pragma once
// What stands between a user and the first servo found, checked as the
// torvane doctor command checks it:
//
//   for (const torvane::Finding& f : torvane::Diagnose({.port = "COM9"}).findings)
//       std::cout << torvane::VerdictName(f.verdict) << ' ' << f.check << ": " << f.found << '\n';
//
// The machine's checks read only what the system shows (sysfs, /proc,
// /etc/group, /etc/passwd, the udev rule folders) and open no port:
//   group         may the user open the ports (in the device's group, in it
//                 only after a new login, or not in it)
//   lost_adapter  a USB serial adapter with no serial port, taken by
//                 brltty's udev rule or not taken by its driver
//   port_busy     the process that holds a port, or a virtual line left
//                 exclusive by a program that ended
//   port_map      whether the port-map directory is trusted, and why not
//   latency       the adapter's latency timer, where sysfs shows one
//   ports, port   no serial port at all; a port named that is not there or
//                 cannot be opened
// With a port named, its line too (only reads are sent, which change
// nothing):
//   low_latency   whether the driver took the low-latency request on opening
//   echo          at each rate: the echo of ID reads back exactly (its round
//                 trip), garbled (the adapter cannot run the rate) or missing
//                 (wiring, power)
//   latency       how late the adapter delivers what it receives
//   scan          what a scan of every ID at every rate costs on this adapter
//   servos        the servos a scan finds at the rates where the ID read was
//                 answered (an answer to the ID read alone names none)
// A fix is a step or a shell command ("sudo usermod -a -G dialout alice",
// "torvane doctor --port COM9").
//
// Threads: the caller's; it opens and closes the port named itself, so no
// Line may hold it meanwhile (that finding would be the port's: busy).
// Time: the machine's checks take milliseconds, the line's a few seconds.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "torvane/Error.hpp"

namespace torvane {

enum class Verdict { Ok, Warning, Problem };

// "ok", "warning", "problem"
const char* VerdictName(Verdict verdict);

struct Finding {
    std::string check{};  // "group", "lost_adapter", "port_busy", "port_map", "latency", "ports", "port",
            // "low_latency", "echo", "scan", "servos"
    Verdict verdict = Verdict::Ok;
    std::string found{};  // what was found, for a person
    std::string fix{};  // the step or command that fixes it; empty when there is nothing to do
    std::string port{};  // the port it is about ("COM9"), or empty
    std::optional<int> rate{};  // echo: the rate checked
    std::optional<double> roundTripMedianMs{};  // echo: the round trip of the ID reads
    std::optional<double> roundTripWorstMs{};
    std::optional<double> scanSeconds{};  // scan: what a scan of every ID at every rate would take
    std::vector<ServoAddress> servos{};  // servos: every servo the scan found
};

struct DiagnoseOptions {
    // The port whose line is checked too: "COM9" or a device path; empty: the
    // machine and every port present, none opened.
    std::string port{};
    // Where the system's files are read: "/" is this machine; a folder that
    // plays another machine's /sys, /proc and /etc, for tests.
    std::filesystem::path systemRoot = "/";
    // Where the COM<n> links are; empty: the default one.
    std::filesystem::path portMapDirectory{};
    // Asked before the line's checks and between their probes; true ends the
    // checks there (Diagnosis::stopped). Empty: never.
    std::function<bool()> stop{};
    // Called with each finding as it is made, on the caller's thread: the
    // machine's first, then the line's, which take seconds. Empty: not called.
    std::function<void(const Finding&)> found{};
};

struct Diagnosis {
    std::vector<Finding> findings{};  // the machine's, then the line's
    bool stopped = false;  // the stop request ended the checks before they were done

    // Whether any check found a problem (a program ends with status 1 then).
    bool problem() const
    {
        for (const Finding& finding : findings)
            if (finding.verdict == Verdict::Problem)
                return true;
        return false;
    }
};

// Runs the checks; the findings say what failed, so it throws only
// InvalidValue, for a port name that cannot be one.
Diagnosis Diagnose(const DiagnoseOptions& options = {});

}  // namespace torvane
