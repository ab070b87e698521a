/*
 * Both button kinds pass Qt's clicked signal to OnClick through FireGuarded, which looks at
 * OnClick at each click, so it may be assigned after construction.
 */
#include "ui/controls/Buttons.h"

namespace torvane::ui::controls {

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { FireGuarded(OnClick, this); });
}

TSpeedButton::TSpeedButton(const QString& caption, QWidget* parent) : QToolButton(parent)
{
    setText(caption);
    setAutoRaise(true);
    // Clicking leaves the focus where it was, so an edit's OnExit does not run.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { FireGuarded(OnClick, this); });
}

}  // namespace torvane::ui::controls
