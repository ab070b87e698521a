/*
 * Ties the programmed parameters to the window's sliders and on/off buttons. The constructor pairs
 * each such parameter with its control once, and Values, Show and RefreshEdits then walk those
 * pairs. EditOf and SliderOf search the slider list itself, so they also find sliders without a
 * programmed parameter.
 */
#include "ui/ParameterControls.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace torvane::ui {

ParameterControls::ParameterControls(const std::vector<SliderControls>& sliders, const std::vector<FlagControls>& flags)
    : sliders_(sliders), flags_(flags)
{
    // The pairs point into sliders_ and flags_, so neither may be resized afterwards. A programmed
    // parameter without a control throws here, at construction.
    for (const servo::Parameter& row : servo::kParameters) {
        if (row.role != servo::Role::Programmed)
            continue;
        // Compares addresses: a control must refer to the entry in servo::kParameters itself, not
        // to a copy.
        const auto ofRow = [&row](const auto& controls) { return controls.row == &row; };
        const auto slider = std::ranges::find_if(sliders_, ofRow);
        const auto flag = std::ranges::find_if(flags_, ofRow);
        if (slider != sliders_.end())
            shown_.push_back({&row, &*slider, nullptr});
        else if (flag != flags_.end())
            shown_.push_back({&row, nullptr, &*flag});
        else
            throw std::logic_error("the window shows the parameter " + std::string(row.name) + " by no control");
    }
}

servo::ParameterValues ParameterControls::Values() const
{
    servo::ParameterValues values;
    for (const Shown& shown : shown_)
        values.Set(*shown.row, shown.slider ? shown.slider->slider->Position() : (shown.flag->on->Checked() ? 1 : 0));
    return values;
}

void ParameterControls::Show(const servo::ParameterValues& values) const
{
    for (const Shown& shown : shown_) {
        // A parameter without a value leaves its control as it was.
        const auto value = values.Get(*shown.row);
        if (!value)
            continue;
        if (shown.slider)
            shown.slider->slider->SetPosition(*value);
        else
            (*value != 0 ? shown.flag->on : shown.flag->off)->SetChecked(true);
    }
}

void ParameterControls::RefreshEdits() const
{
    for (const Shown& shown : shown_)
        if (shown.slider)
            shown.slider->edit->SetText(QString::number(shown.slider->slider->Position()));
}

controls::TEdit* ParameterControls::EditOf(const QObject* slider) const
{
    for (const SliderControls& controls : sliders_)
        if (controls.slider == slider)
            return controls.edit;
    return nullptr;
}

controls::TScrollBar* ParameterControls::SliderOf(const QObject* edit) const
{
    // The null test keeps a null `edit` from matching a slider that has no angle edit.
    for (const SliderControls& controls : sliders_)
        if (controls.edit == edit || (controls.angleEdit && controls.angleEdit == edit))
            return controls.slider;
    return nullptr;
}

}  // namespace torvane::ui
