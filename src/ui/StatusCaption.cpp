/*
 * Puts a status in brackets after the base title, and builds port statuses from a number and
 * suffix.
 */
#include "ui/StatusCaption.h"

namespace torvane::ui {

QString StatusCaption(const QString& status)
{
    return QString::fromUtf8(kBaseTitle) + QStringLiteral(" [") + status + QLatin1Char(']');
}

QString PortStatus(int portNumber, const char* suffix)
{
    QString status = QStringLiteral("COM");
    // A negative number, as passed for OFF, leaves it out.
    if (portNumber >= 0)
        status += QString::number(portNumber);
    return status + QString::fromUtf8(suffix);
}

}  // namespace torvane::ui
