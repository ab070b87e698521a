// USB serial adapters the kernel attached and then lost: a known adapter in
// sysfs with no tty under it. On some distributions brltty's udev rule claims
// CH340 and CP210x adapters as braille displays and takes them from their
// serial driver.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>

#include "SystemChecks.h"

namespace torvane::tasks::diagnosis {
namespace fs = std::filesystem;
namespace {

// The IDs are compared as text with lower-cased sysfs attributes, so an entry must be written as
// four lower-case hex digits; one in capitals would never match.
struct KnownAdapter {
    const char* vendor;
    const char* product;
    const char* chip;
    const char* driver;
};

constexpr std::array kKnownAdapters{
        KnownAdapter{"1a86", "7523", "CH340", "ch341"},     KnownAdapter{"1a86", "7522", "CH340K", "ch341"},
        KnownAdapter{"1a86", "5523", "CH341", "ch341"},     KnownAdapter{"10c4", "ea60", "CP210x", "cp210x"},
        KnownAdapter{"10c4", "ea70", "CP2105", "cp210x"},   KnownAdapter{"10c4", "ea71", "CP2108", "cp210x"},
        KnownAdapter{"0403", "6001", "FT232R", "ftdi_sio"}, KnownAdapter{"0403", "6010", "FT2232", "ftdi_sio"},
        KnownAdapter{"0403", "6011", "FT4232", "ftdi_sio"}, KnownAdapter{"0403", "6014", "FT232H", "ftdi_sio"},
        KnownAdapter{"0403", "6015", "FT230X", "ftdi_sio"}, KnownAdapter{"067b", "2303", "PL2303", "pl2303"},
        KnownAdapter{"067b", "23a3", "PL2303GC", "pl2303"},
};

// Later folders are overridden by a rule file of the same name in an earlier one.
constexpr std::array kRuleFolders{"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                  "/lib/udev/rules.d"};
constexpr std::array kBrlttyPrograms{"/usr/bin/brltty", "/bin/brltty", "/usr/sbin/brltty", "/sbin/brltty"};

// A serial adapter seen on the bus: the IDs as read from sysfs in lower case, the chip and driver
// from the table or from the CDC ACM fallback.
struct Adapter {
    std::string sysName;  // "1-1.2"
    std::string vendor, product;
    std::string chip, driver;
};

// The unsigned char parameter matters: std::tolower is undefined for negative values other than
// EOF, which a plain char beyond ASCII can be.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A USB CDC ACM interface (a microcontroller's own USB serial port).
bool HasAcmInterface(const platform::SystemView& view, const std::string& sysName)
{
    const fs::path devices = "/sys/bus/usb/devices";
    // Interfaces are listed beside the devices under names such as "1-1.2:1.0". The colon in the
    // prefix keeps device 1-1.2 from matching the interfaces of 1-1.20.
    for (const std::string& name : view.List(devices))
        if (name.rfind(sysName + ":", 0) == 0 && Attribute(view, devices / name / "bInterfaceClass") == "02" &&
            Attribute(view, devices / name / "bInterfaceSubClass") == "02")
            return true;
    return false;
}

// Gives nothing for a device that is no serial adapter. The table is tried first, with vendor and
// product both matching, and only an unknown device has its interfaces looked at.
std::optional<Adapter> SerialAdapter(const platform::SystemView& view, const std::string& sysName)
{
    const fs::path device = fs::path("/sys/bus/usb/devices") / sysName;
    Adapter adapter;
    adapter.sysName = sysName;
    adapter.vendor = Lower(Attribute(view, device / "idVendor"));
    adapter.product = Lower(Attribute(view, device / "idProduct"));
    for (const KnownAdapter& known : kKnownAdapters)
        if (adapter.vendor == known.vendor && adapter.product == known.product) {
            adapter.chip = known.chip;
            adapter.driver = known.driver;
            return adapter;
        }
    if (!HasAcmInterface(view, sysName))
        return std::nullopt;
    adapter.chip = "USB CDC serial";
    adapter.driver = "cdc_acm";
    return adapter;
}

// Follows the links of the device and of each tty to their real paths; a tty belongs to the device
// when its path lies below the device's.
bool HasTty(const platform::SystemView& view, const std::string& sysName)
{
    const auto device = view.Resolve(fs::path("/sys/bus/usb/devices") / sysName);
    if (!device)
        return true;  // cannot tell: say nothing
    // The slash at the end keeps a device path ending in 1-1.2 from matching one that goes on as
    // 1-1.20.
    const std::string prefix = device->string() + "/";
    for (const std::string& tty : view.List("/sys/class/tty"))
        if (const auto at = view.Resolve(fs::path("/sys/class/tty") / tty); at && at->string().rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The rule files udev reads, by name, each from the folder that wins.
std::map<std::string, fs::path> RuleFiles(const platform::SystemView& view)
{
    std::map<std::string, fs::path> files;
    // emplace leaves an existing entry alone, so the first folder with a file name keeps it: a
    // file in /etc/udev/rules.d hides its namesake in /usr/lib/udev/rules.d. Changing the folder
    // order would change which one wins.
    for (const char* folder : kRuleFolders)
        for (const std::string& name : view.List(folder))
            if (name.size() > 6 && name.ends_with(".rules"))
                files.emplace(name, fs::path(folder) / name);
    return files;
}

// In a lower-cased rule line: "1a86/7523/" as ENV{PRODUCT} writes it (hex
// without leading zeros), or the idVendor/idProduct attribute pair.
bool LineClaims(const std::string& line, const Adapter& adapter)
{
    // "0403" becomes "403", and "0000" becomes "0" rather than an empty text.
    const auto trimmed = [](const std::string& hex) {
        const auto first = hex.find_first_not_of('0');
        return first == std::string::npos ? std::string("0") : hex.substr(first);
    };
    // For 0403:6001 this looks for "403/6001/ with the opening quote, so a longer vendor number
    // ending in the same digits does not match. What follows the last slash is left open.
    if (line.find("\"" + trimmed(adapter.vendor) + "/" + trimmed(adapter.product) + "/") != std::string::npos)
        return true;
    // Here the IDs keep their leading zeros, and both attributes must stand on the same line.
    return line.find("idvendor}==\"" + adapter.vendor + "\"") != std::string::npos &&
           line.find("idproduct}==\"" + adapter.product + "\"") != std::string::npos;
}

// Goes through the rule files in the order of their names and returns the path of the first that
// claims the adapter, or nothing.
std::optional<fs::path> BrlttyRuleClaiming(const platform::SystemView& view, const Adapter& adapter)
{
    for (const auto& [name, path] : RuleFiles(view)) {
        const auto text = view.Read(path);  // a rule masked by a link to /dev/null reads as nothing
        if (!text)
            continue;
        // In a file named after brltty any line may count; in other files the line itself has to
        // mention brltty.
        const bool brlttyFile = Lower(name).find("brltty") != std::string::npos;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            const std::string rule = Lower(line);
            // Skips blank lines and comments. The test for npos must come first, as the second
            // half uses the position as an index.
            if (rule.find_first_not_of(" \t") == std::string::npos || rule[rule.find_first_not_of(" \t")] == '#')
                continue;
            if ((brlttyFile || rule.find("brltty") != std::string::npos) && LineClaims(rule, adapter))
                return path;
        }
    }
    return std::nullopt;
}

bool BrlttyInstalled(const platform::SystemView& view)
{
    return std::any_of(kBrlttyPrograms.begin(), kBrlttyPrograms.end(),
                       [&view](const char* program) { return view.Exists(program); });
}

Finding LostAdapter(const platform::SystemView& view, const Adapter& adapter)
{
    const std::string what = adapter.chip + " adapter " + adapter.vendor + ":" + adapter.product + " (USB " +
                             adapter.sysName + ") has no serial port";
    // The rules are searched only when a brltty program is installed, so a rule file left without
    // its program is not blamed. The finding then falls back to the driver.
    const auto rule = BrlttyInstalled(view) ? BrlttyRuleClaiming(view, adapter) : std::nullopt;
    if (rule)
        return {"lost_adapter", Verdict::Problem, what + ": brltty's udev rule " + rule->string() + " claims it",
                "sudo apt remove brltty (or mask its rule: sudo ln -s /dev/null /etc/udev/rules.d/" +
                        rule->filename().string() + "), then unplug the adapter and plug it in again"};
    return {"lost_adapter", Verdict::Warning, what + ": its driver " + adapter.driver + " did not take it",
            "sudo modprobe " + adapter.driver + ", then unplug the adapter and plug it in again"};
}

}  // namespace

std::vector<Finding> CheckLostAdapters(const platform::SystemView& view)
{
    std::vector<Finding> findings;
    for (const std::string& name : view.List("/sys/bus/usb/devices")) {
        if (name.find(':') != std::string::npos)
            continue;  // an interface, not a device
        // An adapter is reported only when it is recognised and surely has no tty; HasTty answers
        // true when it cannot tell.
        if (const auto adapter = SerialAdapter(view, name); adapter && !HasTty(view, name))
            findings.push_back(LostAdapter(view, *adapter));
    }
    // The check thus returns at least one finding, Ok when no adapter was lost.
    if (findings.empty())
        findings.push_back({"lost_adapter", Verdict::Ok, "no USB serial adapter without its serial port"});
    return findings;
}

}  // namespace torvane::tasks::diagnosis
