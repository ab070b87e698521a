#pragma once
// A one-line edit with the designer's events:
//  - OnEnter / OnExit when the focus moves to or away from it within the
//    window (not when the whole window is deactivated or a popup opens);
//  - OnKeyDown(key, shift) for each key pressed, with the key's virtual key
//    code (Enter is kEnterKey, letters and digits their upper-case ASCII
//    code);
//  - OnKeyPress(char) for each character typed, Enter being kEnterCharacter.
// A handler that sets the key or character to 0 swallows it.
// Thread rules: main thread only. See Events.h for exceptions.
#include <QLineEdit>

#include "ui/controls/Events.h"

namespace torvane::ui::controls {

class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent);

    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }

    // The designer's integer tag; the window keeps the neutral offset in one.
    int Tag = 0;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The virtual key code of a Qt key, or 0 when the program has no use for it.
Word VirtualKeyOf(int qtKey);

}  // namespace torvane::ui::controls
