#include "ui/PortList.h"

#include <cstdint>

#include "platform/PortDirectory.h"
#include "files/IntegerText.h"

namespace torvane::ui {
namespace {

// The port number of a name; beyond every number when the rest is not one.
std::int64_t SortNumberOf(const QString& name)
{
    const auto number = files::ParseIntegerText(name.mid(3).toStdString());
    return number ? std::int64_t{*number} : std::int64_t{INT32_MAX} + 1;
}

}  // namespace

int ComparePortNumbers(const QString& a, const QString& b)
{
    const std::int64_t left = SortNumberOf(a);
    const std::int64_t right = SortNumberOf(b);
    return left > right ? 1 : left < right ? -1 : 0;
}

std::vector<PortBoxItem> SortedPorts(const std::filesystem::path& portMapDirectory, QString* portMapProblem)
{
    std::vector<PortBoxItem> items;
    std::string problem;
    const auto ports = platform::ListSerialPorts(portMapDirectory, &problem);
    if (portMapProblem)
        *portMapProblem = QString::fromStdString(problem);
    // Already by ascending number.
    for (const auto& port : ports)
        items.push_back({QString::fromStdString(port.name), QString::fromStdString(port.devicePath)});
    return items;
}

}  // namespace torvane::ui
