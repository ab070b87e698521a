#pragma once
// The open and save file dialogs of the window, with the designer's shape:
// Filter ("description|pattern|..."), FilterIndex (1-based), FileName (kept
// between calls and offered next time) and Execute (false when cancelled).
// They show through the dialog seam (Dialogs.h).
// Main thread only. The seam and the owner window must outlive the dialog.
#include <QString>

#include "ui/Dialogs.h"

class QWidget;

namespace torvane::ui {

class TFileDialog {
public:
    TFileDialog(FileDialogRequest::Kind kind, TDialogs& dialogs, QWidget* owner);

    QString Filter;
    QString FileName;
    int FilterIndex = 1;

    bool Execute();

private:
    FileDialogRequest::Kind kind_;
    TDialogs& dialogs_;
    QWidget* owner_;
};

class TOpenDialog : public TFileDialog {
public:
    TOpenDialog(TDialogs& dialogs, QWidget* owner) : TFileDialog(FileDialogRequest::Kind::Open, dialogs, owner) {}
};

class TSaveDialog : public TFileDialog {
public:
    TSaveDialog(TDialogs& dialogs, QWidget* owner) : TFileDialog(FileDialogRequest::Kind::Save, dialogs, owner) {}
};

}  // namespace torvane::ui
