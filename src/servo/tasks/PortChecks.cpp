// The checks of each port: who holds it, the trust in the port-map
// directory, and the adapter's latency timer.
#include <cerrno>

#include "SystemChecks.h"
#include "platform/SerialDevice.h"
#include "platform/TrustedPath.h"
#include "servo/PortSurvey.h"

namespace torvane::tasks::diagnosis {

namespace fs = std::filesystem;

std::string Attribute(const platform::SystemView& view, const fs::path& path)
{
    // A missing attribute and an empty one both end as "". Without a newline, find gives npos and
    // substr keeps the whole text; "16 \r\n" becomes "16".
    std::string text = view.Read(path).value_or("");
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string Naming(const PortUnderCheck& port)
{
    // A port known only by its device path has the same text in both fields, and would otherwise
    // read "/dev/ttyUSB0 (/dev/ttyUSB0)".
    return port.name == port.device ? port.device : port.name + " (" + port.device + ")";
}

namespace {

// Any user names its own processes: what goes to a terminal or into JSON is
// kept to printable ASCII.
std::string Printable(std::string text)
{
    // Bytes from 0x80 up are replaced whether char is signed or not: as negative values they fall
    // below 0x20, as positive ones above 0x7E. The length stays the same.
    for (char& c : text)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return text;
}

}  // namespace

std::vector<Finding> CheckBusyPorts(const platform::SystemView& view, const std::vector<PortUnderCheck>& ports)
{
    std::vector<Finding> findings;
    for (const PortUnderCheck& port : ports) {
        // The lock lookup and the exclusive test both take this path under the view's root, while
        // the findings name the device as the user knows it.
        const std::string device = view.HostPath(port.device);
        const auto holder = servo::LockHolderOf(device);
        // The exclusive test runs only when no holder was found, so a port in use is not opened by
        // this check. Each port gets exactly one finding: left exclusive, free or held.
        if (!holder && platform::IsLeftExclusive(device)) {
            findings.push_back({"port_busy", Verdict::Problem,
                                Naming(port) +
                                        " was left exclusive by a program that ended without closing it: opening it "
                                        "fails \"busy\"",
                                servo::LeftExclusiveRemedy(), port.name});
            continue;
        }
        if (!holder) {
            findings.push_back({"port_busy", Verdict::Ok, Naming(port) + " is free", "", port.name});
            continue;
        }
        // The cleaned name may differ from the real one, so the pid goes with it and the kill
        // command relies on the number alone.
        const std::string who = holder->command.empty() ? "a process" : Printable(holder->command);
        const std::string pid = std::to_string(holder->pid);
        findings.push_back({"port_busy", Verdict::Problem, Naming(port) + " is held by " + who + " (pid " + pid + ")",
                            "end " + who + " (kill " + pid + ") or let it close the port", port.name});
    }
    return findings;
}

Finding CheckPortMap(const fs::path& directory)
{
    platform::PathProblem problem;
    const platform::UniqueFd checked = platform::OpenPrivateDirectory(directory, false, problem);
    if (checked)
        return {"port_map", Verdict::Ok,
                "the port-map directory " + directory.string() + " is trusted: yours, and nobody else may change it"};
    // A directory that is not there is no fault, so ENOENT gives Ok. Every other reason means the
    // directory is left unused and becomes a warning with that reason in its text.
    if (problem.error == ENOENT)
        return {"port_map", Verdict::Ok,
                "the port-map directory " + directory.string() + " does not exist yet (a virtual servo makes it)"};
    return {"port_map", Verdict::Warning,
            "the port-map directory " + directory.string() + " is not used: " + problem.text,
            "if the level named is yours, let no one else write to it (chmod go-w); else give another directory "
            "with --dir"};
}

std::optional<int> LatencyTimerMs(const platform::SystemView& view, const std::string& device)
{
    // Only the last part of the device path counts: /dev/ttyUSB0 leads to
    // /sys/class/tty/ttyUSB0/device/latency_timer.
    const fs::path file = fs::path("/sys/class/tty") / fs::path(device).filename() / "device" / "latency_timer";
    const std::string text = Attribute(view, file);
    // One to three digits and nothing else get through, so stoi below can neither throw nor
    // overflow. "16" gives 16; "", "-1" and "1000" give nullopt, the same as no timer.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

std::string LatencyTimerFix(const std::string& device)
{
    // The sudo stands before tee because a plain redirection would be opened by the user's own
    // shell, without the rights to write there.
    return "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + fs::path(device).filename().string() +
           "/latency_timer (until it is plugged in again)";
}

namespace {

bool IsUsbAdapter(const platform::SystemView& view, const std::string& device)
{
    // Entries in /sys/class/tty are links into the device tree, and a USB device's real path runs
    // through a bus folder such as /usb1. A path that cannot be resolved counts as not USB.
    const auto at = view.Resolve(fs::path("/sys/class/tty") / fs::path(device).filename());
    return at && at->string().find("/usb") != std::string::npos;
}

}  // namespace

std::vector<Finding> CheckLatencyTimers(const platform::SystemView& view, const std::vector<PortUnderCheck>& ports)
{
    std::vector<Finding> findings;
    for (const PortUnderCheck& port : ports) {
        const auto timer = LatencyTimerMs(view, port.device);
        if (!timer) {
            // A port without a timer that is not on USB, such as a built-in UART or a
            // pseudo-terminal, gets no finding at all, so the result can be shorter than the list
            // of ports.
            if (IsUsbAdapter(view, port.device))
                findings.push_back({"latency", Verdict::Ok,
                                    Naming(port) +
                                            " shows no latency timer in sysfs (its latency is its own: "
                                            "torvane doctor --port " +
                                            port.name + " measures it)",
                                    "", port.name});
            continue;
        }
        const std::string found = Naming(port) + " has a latency timer of " + std::to_string(*timer) + " ms";
        // The fix sets 1 ms, so a timer of 0 or 1 leaves nothing to improve. A timer of 16 gives a
        // warning, not a problem, since the port still works.
        if (*timer <= 1)
            findings.push_back({"latency", Verdict::Ok, found, "", port.name});
        else
            findings.push_back({"latency", Verdict::Warning,
                                found +
                                        ": it holds received bytes that long, unless the driver takes the "
                                        "low-latency request made on opening (torvane doctor --port " +
                                        port.name + " shows it)",
                                LatencyTimerFix(port.device), port.name});
    }
    return findings;
}

}  // namespace torvane::tasks::diagnosis
