// Loading and saving the parameter controls as ".SVB" files. Both handlers
// work on the controls only: no servo traffic, no port, no status caption.
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "files/SvbFile.h"
#include "servo/tasks/ParameterFile.h"
#include "ui/Language.h"
#include "ui/MessageDialog_u.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui {
namespace {

const QString kFilter = QStringLiteral("*.SVB|*.SVB|*.*|*.*");
constexpr int kSvbFilter = 1;

// The dialogs' fixed settings, applied at every show so that the first filter
// is always the one offered; only the file name carries over between shows.
bool ExecuteParameterFileDialog(TFileDialog& dialog)
{
    dialog.Filter = kFilter;
    dialog.FilterIndex = kSvbFilter;
    return dialog.Execute();
}

std::filesystem::path LocalPath(const QString& fileName)
{
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

// A file the user has made read-only stays as it is, even though the
// temporary-file-and-rename save could replace it.
bool IsProtectedFile(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) != 0 && errno != ENOENT; }

}  // namespace

void TForm1::OpenBtnClick(TObject* Sender)
{
    static_cast<void>(Sender);
    if (!ExecuteParameterFileDialog(*OpenDialog1))
        return;
    // Read whole before any control moves: an unreadable file throws here and
    // the window stays as it was.
    parameterControls_->Show(tasks::ReadParameterFile(LocalPath(OpenDialog1->FileName)));
}

void TForm1::SaveBtnClick(TObject* Sender)
{
    static_cast<void>(Sender);
    if (!ExecuteParameterFileDialog(*SaveDialog1))
        return;
    if (SaveDialog1->FilterIndex == kSvbFilter)
        SaveDialog1->FileName = QString::fromStdString(files::WithSvbExtension(SaveDialog1->FileName.toStdString()));

    const std::filesystem::path path = LocalPath(SaveDialog1->FileName);
    // What the controls show, not what an edit holds unapplied.
    if (IsProtectedFile(path) || !tasks::SaveParameterFile(path, parameterControls_->Values()))
        ShowMessageKind(Dialogs(), this, 3, 2, 0, CurrentLanguage() == Language::English ? 1 : 0,
                        tr("指定の場所には保存できません"));
}

}  // namespace torvane::ui
