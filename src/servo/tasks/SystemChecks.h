#pragma once
// The system checks of Diagnosis.h, one function each, over the read-only
// view of the machine.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/SystemView.h"
#include "servo/tasks/Diagnosis.h"

namespace torvane::tasks::diagnosis {

std::vector<Finding> CheckGroups(const platform::SystemView& view, const std::vector<PortUnderCheck>& ports);
std::vector<Finding> CheckLostAdapters(const platform::SystemView& view);
std::vector<Finding> CheckBusyPorts(const platform::SystemView& view, const std::vector<PortUnderCheck>& ports);
Finding CheckPortMap(const std::filesystem::path& directory);
std::vector<Finding> CheckLatencyTimers(const platform::SystemView& view, const std::vector<PortUnderCheck>& ports);

std::optional<int> LatencyTimerMs(const platform::SystemView& view, const std::string& device);
// The command that sets the device's latency timer to 1 ms.
std::string LatencyTimerFix(const std::string& device);

// The first line of a sysfs attribute, trimmed; empty when missing.
std::string Attribute(const platform::SystemView& view, const std::filesystem::path& path);
// "COM101 (/dev/ttyUSB0)"
std::string Naming(const PortUnderCheck& port);

}  // namespace torvane::tasks::diagnosis
