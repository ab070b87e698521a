#pragma once
// The window's controls of the parameter table's rows (servo/ParameterTable.h).
// Every row that PROGRAM writes is shown by the controls the window pairs
// with it: a slider with its number edit (and, for a limiter, its angle
// edit), or, for a flag, the "ON" and "OFF" buttons of a radio pair. Ranges,
// defaults, reading, programming and the files follow from the row; which
// control belongs to which row and which edit to which slider is known here
// alone.
//
// Thread rules: main thread only. Ownership: the window owns the controls;
// this borrows them and must not outlive it.
#include <QObject>

#include <vector>

#include "servo/ParameterTable.h"
#include "ui/controls/Edit.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/StaticControls.h"

namespace torvane::ui {

struct SliderControls {
    const servo::Parameter* row;
    controls::TScrollBar* slider;
    controls::TEdit* edit;  // its position as a number
    controls::TEdit* angleEdit = nullptr;  // a limiter's: its position as an angle
};

struct FlagControls {
    const servo::Parameter* row;
    controls::TRadioButton* on;
    controls::TRadioButton* off;
};

class ParameterControls {
public:
    // Throws std::logic_error naming a programmed row the window shows by no control.
    ParameterControls(const std::vector<SliderControls>& sliders, const std::vector<FlagControls>& flags);

    // The values the controls hold, one for every programmed row.
    servo::ParameterValues Values() const;
    // Puts each programmed row's value that is set into its control, in the
    // table's order: a slider brings it into its range (and tells its edits
    // when it moves), a flag checks one button of its pair.
    void Show(const servo::ParameterValues& values) const;
    // Writes each slider's position into its number edit, in the table's order.
    void RefreshEdits() const;

    // The number edit of a slider; nullptr for any other object.
    controls::TEdit* EditOf(const QObject* slider) const;
    // The slider of a number or angle edit; nullptr for any other object.
    controls::TScrollBar* SliderOf(const QObject* edit) const;

private:
    struct Shown {
        const servo::Parameter* row;
        const SliderControls* slider;  // or, for a flag:
        const FlagControls* flag;
    };
    std::vector<SliderControls> sliders_;
    std::vector<FlagControls> flags_;
    std::vector<Shown> shown_;
};

}  // namespace torvane::ui
