#pragma once
// The port box's list: "OFF", then the machine's serial ports (real devices
// and the links of the port-map directory) in ascending port number, as the
// platform lists them (platform/PortDirectory.h), so the run script's helper
// agrees with the window on which index stands for which port.
// Any thread; reads /sys and the port-map directory on each call.
#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

namespace torvane::ui {

inline constexpr char kPortOffItem[] = "OFF";

struct PortBoxItem {
    QString name;  // "COM3"
    QString devicePath;  // what the name stands for
};

// 1, -1 or 0 by the numbers after the first three characters of two names;
// a name without a number sorts after every numbered one.
int ComparePortNumbers(const QString& a, const QString& b);

// The items of the port box after "OFF", in the box's order. When the
// port-map directory is refused, none of its links are among them and
// `portMapProblem` (if given) says why, with the path; else it is emptied.
std::vector<PortBoxItem> SortedPorts(const std::filesystem::path& portMapDirectory, QString* portMapProblem = nullptr);

}  // namespace torvane::ui
