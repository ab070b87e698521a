#pragma once
// The window's controls of the parameter table's rows (servo/ParameterTable.h).
// Every row that PROGRAM writes is shown by the control its row names: a
// slider (with its number edit, named as the slider with "_E"), or, for a
// flag, the "ON" button of a radio pair whose partner is the other button on
// its panel. The controls are found by those names among the window's
// children, so a new parameter is one row of the table plus its controls'
// place in the window; ranges, defaults, reading, programming and the files
// all follow from the row.
//
// Thread rules: main thread only. Ownership: the window owns the controls;
// this borrows them and must not outlive it.
#include <QWidget>

#include <vector>

#include "servo/ParameterTable.h"
#include "ui/controls/Edit.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/StaticControls.h"

namespace torvane::ui {

class ParameterControls {
public:
    // Throws std::logic_error naming a row whose control the window lacks.
    explicit ParameterControls(const QWidget& window);

    // The values the controls hold, one for every programmed row.
    servo::ParameterValues Values() const;
    // Puts each programmed row's value that is set into its control, in the
    // table's order: a slider brings it into its range (and tells its edits
    // when it moves), a flag checks one button of its pair.
    void Show(const servo::ParameterValues& values) const;
    // Writes each slider's position into its number edit, in the table's order.
    void RefreshEdits() const;

private:
    struct Shown {
        const servo::Parameter* row;
        controls::TScrollBar* slider;  // or, for a flag:
        controls::TEdit* edit;
        controls::TRadioButton* on;
        controls::TRadioButton* off;
    };
    std::vector<Shown> shown_;
};

}  // namespace torvane::ui
