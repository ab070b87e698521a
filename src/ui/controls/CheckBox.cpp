#include "ui/controls/CheckBox.h"

namespace torvane::ui::controls {

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    // `clicked` comes only from the user; changes from code fire in SetChecked.
    connect(this, &QAbstractButton::clicked, this, [this] { FireGuarded(OnClick, this); });
}

void TCheckBox::SetChecked(bool checked)
{
    if (checked == isChecked())
        return;
    setChecked(checked);
    if (OnClick)
        OnClick(this);
}

}  // namespace torvane::ui::controls
