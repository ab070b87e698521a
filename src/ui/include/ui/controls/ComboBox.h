#pragma once
// A pick-only drop-down list that behaves like the designer's:
//  - OnDropDown fires as the list is about to open (the handler may refill it);
//  - OnCloseUp fires every time the list closes, whether or not the selection
//    changed (chosen item, Escape, or a click elsewhere); it is posted to run
//    right after the event that closed the list, with the selection final;
//  - ItemIndex outside the list clears the selection; it then reads -1 and
//    Text() reads "".
// Thread rules: main thread only. See Events.h for exceptions.
#include <QComboBox>
#include <QStringList>

#include "ui/controls/Events.h"

namespace torvane::ui::controls {

class TComboBox : public QComboBox {
public:
    explicit TComboBox(QWidget* parent);

    QStringList Items() const;
    void SetItems(const QStringList& items);
    void Clear() { clear(); }

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);

    // The text of the selected item; "" when nothing is selected.
    QString Text() const { return currentText(); }

    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

    void showPopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace torvane::ui::controls
