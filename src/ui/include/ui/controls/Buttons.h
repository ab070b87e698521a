#pragma once
// Push buttons and flat picture buttons. A speed button never takes the
// keyboard focus, so an edit that has it keeps it (and runs its exit handler
// only when something else takes the focus). Both fire OnClick on a click.
// Thread rules: main thread only. See Events.h for exceptions.
#include <QPushButton>
#include <QToolButton>

#include "ui/controls/Events.h"

namespace torvane::ui::controls {

class TButton : public QPushButton {
public:
    TButton(const QString& caption, QWidget* parent);

    TNotifyEvent OnClick;
};

class TSpeedButton : public QToolButton {
public:
    TSpeedButton(const QString& caption, QWidget* parent);

    TNotifyEvent OnClick;
};

}  // namespace torvane::ui::controls
