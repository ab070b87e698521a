/*
 * Hands mouse and key events to Qt's platform interface, which queues them as if the window system
 * had sent them. The calls return before a widget has reacted, so the caller must run the event
 * loop to see an effect. Events are addressed to the native window, and Qt finds the receiving
 * widget itself.
 */
#include "WindowSystemInput.h"

#include <qpa/qwindowsysteminterface.h>

#include <QPointF>
#include <QWindow>

namespace torvane::ui::test {

using Delivery = QWindowSystemInterface::AsynchronousDelivery;

void MouseAsTheWindowSystemDoes(QWidget& target, QPoint at, QEvent::Type type, Qt::MouseButtons buttons,
                                Qt::MouseButton button)
{
    QWidget* top = target.window();
    QWindow* window = top->windowHandle();
    // The native window knows nothing of child widgets, so the point is first mapped to top-level
    // coordinates.
    const QPoint local = target.mapTo(top, at);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window, QPointF(local), QPointF(window->mapToGlobal(local)),
                                                       buttons, button, type);
}

void ClickAsTheWindowSystemDoes(QWidget& window, QWidget& target)
{
    const QPointF local = target.mapTo(&window, target.rect().center());
    const QPointF global = window.mapToGlobal(local);
    // The first button argument is the state after the event: left held after the press, none
    // after the release.
    QWindowSystemInterface::handleMouseEvent<Delivery>(window.windowHandle(), local, global, Qt::LeftButton,
                                                       Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Delivery>(window.windowHandle(), local, global, Qt::NoButton,
                                                       Qt::LeftButton, QEvent::MouseButtonRelease);
}

void TypeAsTheWindowSystemDoes(QWidget& window, Qt::Key key, const QString& text)
{
    // No widget is named, so the key goes to whatever has the focus.
    QWindowSystemInterface::handleKeyEvent<Delivery>(window.windowHandle(), QEvent::KeyPress, key, Qt::NoModifier,
                                                     text);
    QWindowSystemInterface::handleKeyEvent<Delivery>(window.windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier,
                                                     text);
}

}  // namespace torvane::ui::test
