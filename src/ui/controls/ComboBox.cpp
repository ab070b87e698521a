#include "ui/controls/ComboBox.h"

#include <QAbstractItemView>
#include <QEvent>

namespace torvane::ui::controls {

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // The list's popup window hides on every way of closing; watching that is
    // the one place that sees them all.
    view()->window()->installEventFilter(this);
}

QStringList TComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TComboBox::SetItems(const QStringList& items)
{
    clear();
    addItems(items);
}

void TComboBox::SetItemIndex(int index) { setCurrentIndex(index >= 0 && index < count() ? index : -1); }

void TComboBox::showPopup()
{
    FireGuarded(OnDropDown, this);
    QComboBox::showPopup();
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // Qt hides the list before it takes over the chosen item, so the close-up
    // runs once the current event is done and the selection is final.
    if (watched == view()->window() && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(
                this, [this] { FireGuarded(OnCloseUp, this); }, Qt::QueuedConnection);
    return QComboBox::eventFilter(watched, event);
}

}  // namespace torvane::ui::controls
