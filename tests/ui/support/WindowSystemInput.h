#pragma once
// Input as the window system delivers it: queued (asynchronous delivery), so
// Qt holds a click or a key back while a transaction of the window waits and
// replays it afterwards. QTest's mouse and key functions deliver at once and
// bypass that hold-back, so they cannot show the one-transaction rule.
// Main thread only; `window` must be shown (it needs its window handle).
#include <QEvent>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace torvane::ui::test {

// A mouse event at `at` (in `target`'s coordinates) in `target`'s window.
void MouseAsTheWindowSystemDoes(QWidget& target, QPoint at, QEvent::Type type, Qt::MouseButtons buttons,
                                Qt::MouseButton button);

// A left click at the centre of `target`, a child of `window`.
void ClickAsTheWindowSystemDoes(QWidget& window, QWidget& target);

// A key pressed and released in `window`, typing `text`.
void TypeAsTheWindowSystemDoes(QWidget& window, Qt::Key key, const QString& text);

}  // namespace torvane::ui::test
