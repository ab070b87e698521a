#pragma once
// TTitleForm: the write-refusal dialog that PROGRAM shows when the block just
// read fails the write guard. It tells the user the likely causes (two devices
// with the same ID, or a device this tool does not support) and has one "OK"
// button whose modal result is 1.
//
// Thread rules: main thread only.
// Ownership: made for one refusal and destroyed when it has been shown; the
// global TitleForm points at it only while it exists.
#include <QCoreApplication>
#include <QDialog>

#include "ui/controls/StaticControls.h"

namespace torvane::ui {

class TTitleForm : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(TTitleForm)

public:
    explicit TTitleForm(QWidget* owner = nullptr);

    controls::TLabel* Label2;
    controls::TLabel* Label3;
    controls::TLabel* Label7;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
};

// The refusal dialog while it is shown; null otherwise.
extern TTitleForm* TitleForm;

}  // namespace torvane::ui
