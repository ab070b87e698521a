/*
 * Presents the machine's serial devices as numbered COM ports. ListSerialPorts gathers kernel ttys
 * from sysfs, then lays the links of the port-map directory over them, in a map keyed by number,
 * so a number appears once and a link beats a tty. ResolvePortDevice searches a freshly built
 * list, and PortMapLinkProblem tells why a link was left out of it. Nothing is remembered between
 * calls, so plugged and unplugged devices show up on the next one.
 */
#include "platform/PortDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/TrustedPath.h"

namespace torvane::platform {
namespace fs = std::filesystem;

namespace {

std::optional<int> ParseDecimal(std::string_view digits)
{
    // from_chars would accept a minus sign, so signs are refused up front. The whole text must be
    // digits that fit an int: "12a" is refused, while "07" gives 7.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// ttyS entries exist for every possible legacy port; only those with a UART
// behind them (type other than 0 = PORT_UNKNOWN) are real.
bool IsRealLegacyPort(const fs::path& ttyClassEntry)
{
    std::ifstream typeFile(ttyClassEntry / "type");
    int type = 0;
    return typeFile >> type && type != 0;
}

// "COM<n>" exactly as the number prints; other names are not ports.
std::optional<int> LinkNumber(const std::string& name)
{
    if (name.rfind("COM", 0) != 0)
        return std::nullopt;
    auto number = PortNumberOfName(name);
    // Printing the number back refuses "COM07", which parses as 7 but prints as "COM7"; otherwise
    // two links could claim one number.
    if (!number || "COM" + std::to_string(*number) != name)
        return std::nullopt;
    return number;
}

// The links of the port-map directory that lead to a character device.
void AddPortMapLinks(const fs::path& directory, std::map<int, PortEntry>& byNumber, std::string* problemText)
{
    PathProblem problem;
    UniqueFd checked = OpenPrivateDirectory(directory, false, problem);
    if (!checked) {
        // A missing directory is the normal case without port mapping and stays silent; other
        // reasons are reported.
        if (problemText && problem.error != ENOENT)
            *problemText = "the port-map directory " + directory.string() + " is not used: " + problem.text;
        return;
    }
    DIR* listing = ::fdopendir(checked.Get());
    if (!listing)
        return;
    // closedir will close the descriptor, so the UniqueFd must let go of it or it would be closed
    // twice. When fdopendir fails, the UniqueFd still owns it.
    checked.Release();  // the listing owns it now
    const int listed = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        auto number = LinkNumber(name);
        struct stat status {};
        // Lookups go through the open, checked directory, not its path, so they stay in it even if
        // the path is replaced meanwhile. Not following links lets the entry itself be tested for
        // being one.
        if (!number || ::fstatat(listed, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
            continue;
        PathProblem unusable;
        // Replaces a tty already listed under this number. The path stored is the link's own, not
        // its target's.
        if (FindDeviceIn(listed, directory, name, unusable))
            byNumber[*number] = {name, *number, (directory / name).string()};
    }
    ::closedir(listing);
}

}  // namespace

fs::path DefaultPortMapDirectory()
{
    // An empty variable counts as unset. The fallback carries the user id, as /tmp is shared: user
    // 1000 gets "/tmp/torvane-1000/ports".
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return fs::path(runtime) / "torvane" / "ports";
    return fs::path("/tmp") / ("torvane-" + std::to_string(::getuid())) / "ports";
}

std::optional<int> PortNumberOfName(const std::string& name)
{
    // The first three characters are skipped, not compared, so a caller that needs "COM" must
    // check it, as LinkNumber does. Numbers start at 1.
    if (name.size() <= 3)
        return std::nullopt;
    auto number = ParseDecimal(std::string_view(name).substr(3));
    if (!number || *number < 1)
        return std::nullopt;
    return number;
}

std::optional<int> ComNumberOfTtyName(const std::string& ttyName)
{
    struct Family {
        std::string_view prefix;
        int firstCom;
    };
    static constexpr std::array<Family, 4> families{{{"ttyUSB", 101}, {"ttyACM", 201}, {"ttyAMA", 301}, {"ttyS", 1}}};
    for (const auto& family : families) {
        if (ttyName.rfind(family.prefix, 0) != 0)
            continue;
        auto index = ParseDecimal(std::string_view(ttyName).substr(family.prefix.size()));
        // The limit keeps the families' ranges apart: ttyS99 becomes 100, just below ttyUSB0 at
        // 101. A name such as "ttySAC0" matches the prefix "ttyS" but fails here, as "AC0" is no
        // number.
        if (!index || *index > 99)
            return std::nullopt;
        return family.firstCom + *index;
    }
    return std::nullopt;
}

std::vector<PortEntry> ListSerialPorts(const fs::path& portMapDirectory, std::string* portMapProblem)
{
    if (portMapProblem)
        portMapProblem->clear();
    std::map<int, PortEntry> byNumber;
    std::error_code ec;
    // If the folder cannot be opened, the loop has no entries and the port-map links alone make up
    // the list.
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
        const std::string ttyName = entry.path().filename().string();
        auto number = ComNumberOfTtyName(ttyName);
        if (!number)
            continue;
        if (ttyName.rfind("ttyS", 0) == 0 && !IsRealLegacyPort(entry.path()))
            continue;
        byNumber[*number] = {"COM" + std::to_string(*number), *number, "/dev/" + ttyName};
    }
    // Must follow the tty scan, since the later entry for a number wins.
    AddPortMapLinks(portMapDirectory, byNumber, portMapProblem);
    std::vector<PortEntry> ports;
    // The map iterates by ascending number, so the result is sorted.
    for (auto& [number, port] : byNumber)
        ports.push_back(std::move(port));
    return ports;
}

std::optional<std::string> ResolvePortDevice(int number, const fs::path& portMapDirectory)
{
    for (const auto& port : ListSerialPorts(portMapDirectory))
        if (port.number == number)
            return port.devicePath;
    return std::nullopt;
}

std::string PortMapLinkProblem(int number, const fs::path& portMapDirectory)
{
    PathProblem problem;
    UniqueFd checked = OpenPrivateDirectory(portMapDirectory, false, problem);
    // Empty text also covers an unusable directory, which ListSerialPorts reports through its own
    // problem text, and a name that is absent or not a link.
    if (!checked)
        return {};
    const std::string name = "COM" + std::to_string(number);
    struct stat status {};
    if (::fstatat(checked.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
        return {};
    if (FindDeviceIn(checked.Get(), portMapDirectory, name, problem))
        return {};
    return problem.text;
}

}  // namespace torvane::platform
