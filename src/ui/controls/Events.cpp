/*
 * Catches what a handler throws and hands its text to one shared reporter; FireGuarded adds the
 * test for an unset event.
 */
#include "ui/controls/Events.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <exception>

namespace torvane::ui::controls {
namespace {

ExceptionReporter& Reporter()
{
    // Built on first use, so it is ready even for a call during static initialisation; while
    // empty, messages go to qWarning.
    static ExceptionReporter reporter;
    return reporter;
}

void Report(const QString& message)
{
    if (Reporter())
        Reporter()(message);
    else
        qWarning("%s", qUtf8Printable(message));
}

}  // namespace

void SetExceptionReporter(ExceptionReporter reporter) { Reporter() = std::move(reporter); }

// Returns false when body threw; whatever body changed before the throw stays changed.
bool RunGuarded(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        Report(QString::fromUtf8(error.what()));
    } catch (...) {
        Report(QCoreApplication::translate("TForm1", "unexpected error of unknown kind"));
    }
    return false;
}

void FireGuarded(const TNotifyEvent& event, TObject* sender)
{
    if (event)
        RunGuarded([&] { event(sender); });
}

}  // namespace torvane::ui::controls
