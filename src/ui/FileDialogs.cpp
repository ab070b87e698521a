/*
 * Carries the dialog's filter, name and index into a request and copies name and index back only
 * after acceptance, so cancelling changes neither.
 */
#include "ui/FileDialogs.h"

namespace torvane::ui {

TFileDialog::TFileDialog(FileDialogRequest::Kind kind, TDialogs& dialogs, QWidget* owner)
    : kind_(kind), dialogs_(dialogs), owner_(owner)
{}

bool TFileDialog::Execute()
{
    FileDialogRequest request{kind_, Filter, FileName, FilterIndex};
    if (!dialogs_.ExecuteFileDialog(owner_, request))
        return false;
    FileName = request.fileName;
    FilterIndex = request.filterIndex;
    return true;
}

}  // namespace torvane::ui
