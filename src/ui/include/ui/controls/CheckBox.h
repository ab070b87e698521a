#pragma once
// A check box that fires OnClick when the user toggles it and when Checked is
// set from code to a different state; setting it to the state it already has
// does nothing.
// Thread rules: main thread only. See Events.h for exceptions.
#include <QCheckBox>

#include "ui/controls/Events.h"

namespace torvane::ui::controls {

class TCheckBox : public QCheckBox {
public:
    TCheckBox(const QString& caption, QWidget* parent);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);

    TNotifyEvent OnClick;
};

}  // namespace torvane::ui::controls
