#pragma once
// The window caption is the program's status line: the base title alone, or
// followed by one blank and a bracketed status ("... [COM3 OK]").
// Pure functions; any thread.
#include <QString>

namespace torvane::ui {

inline constexpr char kBaseTitle[] = "Torvane for Vesk3.0 V1.5.1";
// While a transaction runs.
inline constexpr char kTransactionCaption[] = "Torvane for Vesk3.0 V1.5.1 [com]";
// The application title under the "-V" switch.
inline constexpr char kVersionSwitchTitle[] = "101115";

// The port statuses' suffixes; each begins with a blank.
inline constexpr char kPortOk[] = " OK";
inline constexpr char kPortNg[] = " NG";
inline constexpr char kPortOff[] = " OFF";

// base title + " [" + status + "]"
QString StatusCaption(const QString& status);

// "COM" + port number + suffix, or "COM" + suffix when number < 0 ("COM OFF").
QString PortStatus(int portNumber, const char* suffix);

}  // namespace torvane::ui
