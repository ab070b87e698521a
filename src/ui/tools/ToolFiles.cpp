/*
 * Asks for a file name, has the contents produced and writes them, telling the user in a box when
 * that fails. SaveExport handles the dialog and the name, while WriteExportFile turns both a
 * refused write and a thrown FileError into the error text.
 */
#include "ToolFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <string>

#include "files/FileBytes.h"
#include "ui/Dialogs.h"
#include "ui/MessageDialog_u.h"

namespace torvane::ui::tools {

bool WriteExportFile(const QString& fileName, const QByteArray& bytes, QString& error)
{
    const std::filesystem::path path(QFile::encodeName(fileName).toStdString());
    try {
        if (files::ReplaceOwnFile(path, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
            return true;
        error = QCoreApplication::translate("ToolFiles",
                                            "cannot save %1: it is not a file of yours that you may write, "
                                            "or its folder is not writable")
                        .arg(fileName);
    } catch (const files::FileError& failure) {
        error = QString::fromLocal8Bit(failure.what());
    }
    return false;
}

bool SaveExport(TDialogs& dialogs, QWidget* owner, const ExportKind& kind, QString& suggested,
                const std::function<QByteArray()>& bytes)
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.filter = kind.filter;
    request.fileName = suggested;
    // A cancelled dialog or an empty name ends quietly, with the suggestion unchanged.
    if (!dialogs.ExecuteFileDialog(owner, request) || request.fileName.isEmpty())
        return false;
    // Filters count from 1. With the first one chosen, "run" becomes "run.csv", while "run.txt"
    // stays.
    if (request.filterIndex == 1 && QFileInfo(request.fileName).suffix().isEmpty())
        request.fileName += kind.extension;
    // Stored before writing, so a failed save offers the same name again.
    suggested = request.fileName;
    QString error;
    if (WriteExportFile(request.fileName, bytes(), error))
        return true;
    dialogs.MessageBox(owner, error, QStringLiteral("Torvane"), MB_ICONERROR | MB_OK);
    return false;
}

}  // namespace torvane::ui::tools
