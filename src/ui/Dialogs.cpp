/*
 * Runs modal message and file boxes on Qt while speaking the Win32 flags and identifiers its
 * callers use. MessageBox splits a flag word into an icon and a button list, runs the box, and
 * turns the clicked button back into an identifier through that same list. ExecuteFileDialog
 * rewrites the request's filter for Qt, presets the dialog from the request, and writes the choice
 * back into the request only on acceptance.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

#include "ui/MessageDialog_u.h"

namespace torvane::ui {
namespace {

// Only the masked icon bits decide, so button and help flags in the same word do no harm.
QMessageBox::Icon IconOfFlags(unsigned flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The buttons of a button flag, each with the identifier it returns.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOfFlags(unsigned flags)
{
    switch (flags & MB_BUTTONMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        // MB_OK and unlisted button codes end here, so the list always holds at least one button.
        return {{QMessageBox::Ok, IDOK}};
    }
}

// "*.SVB|*.SVB|*.*|*.*" -> {"*.SVB (*.SVB)", "*.* (*)"}
QStringList QtFiltersOf(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Pieces go in pairs, label then pattern. A last label without a pattern is dropped, and an
    // empty filter, which splits into one empty piece, gives no filters.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // Qt would match "*.*" only against names with a dot; "*" also shows files without an
        // extension.
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
        // Qt separates patterns by spaces, so "*.A;*.B" becomes "(*.A *.B)".
        filters << parts[i] + QStringLiteral(" (") + pattern.replace(QLatin1Char(';'), QLatin1Char(' ')) +
                           QLatin1Char(')');
    }
    return filters;
}

}  // namespace

int QtDialogs::MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags)
{
    QMessageBox box(IconOfFlags(flags), caption, text, QMessageBox::NoButton, owner);
    const auto buttons = ButtonsOfFlags(flags);
    for (const auto& [button, id] : buttons)
        box.addButton(button);
    if (flags & MB_HELP) {
        // Help asks for help and leaves the box open, as the platform's does.
        QPushButton* help = box.addButton(QMessageBox::Help);
        help->disconnect();
    }
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& [button, id] : buttons)
        if (button == clicked)
            return id;
    // Reached when the click matches no listed button: a one-button box still answers with its
    // single identifier, a box with a choice answers as cancelled.
    return buttons.size() == 1 ? buttons.front().second : IDCANCEL;
}

void QtDialogs::ShowMessage(QWidget* owner, const QString& text)
{
    MessageBox(owner, text, QApplication::applicationName(), MB_OK);
}

int QtDialogs::ExecModal(QDialog& dialog) { return dialog.exec(); }

bool QtDialogs::ExecuteFileDialog(QWidget* owner, FileDialogRequest& request)
{
    const bool open = request.kind == FileDialogRequest::Kind::Open;
    QFileDialog dialog(owner);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = QtFiltersOf(request.filter);
    dialog.setNameFilters(filters);
    // The request counts filters from 1, the list from 0. With two filters, 1 and 2 select one and
    // 0 or 3 leaves Qt's default.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.fileName = dialog.selectedFiles().front();
    // indexOf gives -1 for a filter not in the list, which becomes 0, "no filter"; the first
    // filter becomes 1.
    request.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

}  // namespace torvane::ui
