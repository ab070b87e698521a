#include "ui/controls/Edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace torvane::ui::controls {
namespace {

bool IsWithinWindowMove(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The main keyboard's Return and the keypad's Enter are one key to the handlers.
bool IsEnter(int qtKey) { return qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter; }

// The character a key press types, as the 8-bit character the handlers see;
// -1 when it types none. Enter types kEnterCharacter; a character beyond
// ASCII is '?'.
int TypedCharacter(const QKeyEvent& event)
{
    if (IsEnter(event.key()))
        return kEnterCharacter;
    const QString text = event.text();
    if (text.size() != 1)
        return -1;
    const char16_t c = text.at(0).unicode();
    return c < 0x80 ? static_cast<int>(c) : '?';
}

}  // namespace

Word VirtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<Word>(qtKey);
    if (IsEnter(qtKey))
        return kEnterKey;
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    // The window's edits are 38 pixels wide and must show five digits, as the
    // designer's edits do; Qt's inner margin would scroll them out of view.
    setTextMargins(-2, 0, -2, 0);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (Word key = VirtualKeyOf(event->key()); key != 0 && OnKeyDown) {
        RunGuarded([&] { OnKeyDown(this, key, event->modifiers()); });
        if (key == 0)
            return;
    }
    if (int typed = TypedCharacter(*event); typed >= 0 && OnKeyPress) {
        char character = static_cast<char>(typed);
        RunGuarded([&] { OnKeyPress(this, character); });
        if (character == 0)
            return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (IsWithinWindowMove(event->reason()))
        FireGuarded(OnEnter, this);
}

void TEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (IsWithinWindowMove(event->reason()))
        FireGuarded(OnExit, this);
}

}  // namespace torvane::ui::controls
