#include "ui/ParameterControls.h"

#include <QString>

#include <stdexcept>

namespace torvane::ui {
namespace {

template <class Control>
Control* Named(const QWidget& window, const QString& name)
{
    auto* control = window.findChild<Control*>(name);
    if (!control)
        throw std::logic_error("the window has no control " + name.toStdString() + " for its parameter table");
    return control;
}

// The other radio button on the panel of `on`.
controls::TRadioButton* PartnerOf(const controls::TRadioButton& on)
{
    for (auto* button : on.parentWidget()->findChildren<controls::TRadioButton*>(Qt::FindDirectChildrenOnly))
        if (button != &on)
            return button;
    throw std::logic_error("the radio button " + on.objectName().toStdString() + " has no partner on its panel");
}

}  // namespace

ParameterControls::ParameterControls(const QWidget& window)
{
    for (const servo::Parameter& row : servo::kParameters) {
        if (row.role != servo::Role::Programmed)
            continue;
        const QString name = QString::fromUtf8(row.control.data(), static_cast<qsizetype>(row.control.size()));
        if (row.storage == servo::Storage::Flag) {
            auto* on = Named<controls::TRadioButton>(window, name);
            shown_.push_back({&row, nullptr, nullptr, on, PartnerOf(*on)});
        } else {
            shown_.push_back({&row, Named<controls::TScrollBar>(window, name),
                              Named<controls::TEdit>(window, name + QStringLiteral("_E")), nullptr, nullptr});
        }
    }
}

servo::ParameterValues ParameterControls::Values() const
{
    servo::ParameterValues values;
    for (const Shown& shown : shown_)
        values.Set(*shown.row, shown.slider ? shown.slider->Position() : (shown.on->Checked() ? 1 : 0));
    return values;
}

void ParameterControls::Show(const servo::ParameterValues& values) const
{
    for (const Shown& shown : shown_) {
        const auto value = values.Get(*shown.row);
        if (!value)
            continue;
        if (shown.slider)
            shown.slider->SetPosition(*value);
        else
            (*value != 0 ? shown.on : shown.off)->SetChecked(true);
    }
}

void ParameterControls::RefreshEdits() const
{
    for (const Shown& shown : shown_)
        if (shown.slider)
            shown.edit->SetText(QString::number(shown.slider->Position()));
}

}  // namespace torvane::ui
