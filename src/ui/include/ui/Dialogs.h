#pragma once
// The one seam through which the window shows anything modal: message boxes,
// the plain message, dialogs of its own (the write refusal) and the open and
// save file dialogs. The program uses QtDialogs; tests install their own
// implementation that answers at once, so no test ever waits for a person and
// no modal loop is left open.
//
// Thread rules: main thread only; every call returns when the user (or the
// test's answer) has closed the dialog.
// Ownership: the caller owns the dialogs it passes; the seam keeps nothing.
#include <QString>

class QDialog;
class QWidget;

namespace torvane::ui {

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString filter;  // "*.SVB|*.SVB|*.*|*.*": pairs of description and pattern
    QString fileName;  // offered when shown; the chosen name after acceptance
    int filterIndex = 1;  // 1-based; the chosen filter after acceptance
};

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // A message box with the style flags of the platform message box (icon
    // flag + button flag, see MessageDialog_u.h); returns the identifier of
    // the button that closed it (IDOK 1 ... IDNO 7).
    virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) = 0;

    // The plain message: the text, one OK button, the application title as caption.
    virtual void ShowMessage(QWidget* owner, const QString& text) = 0;

    // Runs a dialog of the program modally; returns its result code.
    virtual int ExecModal(QDialog& dialog) = 0;

    // Shows a file dialog; false when cancelled.
    virtual bool ExecuteFileDialog(QWidget* owner, FileDialogRequest& request) = 0;
};

// The real dialogs, shown by Qt.
class QtDialogs : public TDialogs {
public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
    void ShowMessage(QWidget* owner, const QString& text) override;
    int ExecModal(QDialog& dialog) override;
    bool ExecuteFileDialog(QWidget* owner, FileDialogRequest& request) override;
};

}  // namespace torvane::ui
