#pragma once
// Saving a tool window's export: the save dialog through the window's dialog
// seam, then the bytes written as the window writes its other files (a
// temporary file renamed over the target, only over a file of the user's
// own, never through another user's link). A failure is told in a box that
// names the file and the reason; nothing half-written is left behind.
// Main thread only.
#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace torvane::ui {
class TDialogs;
}

namespace torvane::ui::tools {

struct ExportKind {
    QString filter;  // "CSV files (*.csv)|*.csv|All files|*"
    QString extension;  // ".csv": added when the name chosen with the first filter has none
};

// Asks for a file name (offering `suggested`), then writes `bytes()`; true
// once written. `bytes` runs only after the user has chosen a file.
bool SaveExport(TDialogs& dialogs, QWidget* owner, const ExportKind& kind, QString& suggested,
                const std::function<QByteArray()>& bytes);

// Writes the bytes to the file as above; false with `error` set when it could not.
bool WriteExportFile(const QString& fileName, const QByteArray& bytes, QString& error);

}  // namespace torvane::ui::tools
