/*
 * Labels, panels and radio buttons with fixed looks. A label keeps its size matched to its text: a
 * new caption and a font change both end in AutoSize.
 */
#include "ui/controls/StaticControls.h"

#include <QEvent>
#include <QFontMetrics>

namespace torvane::ui::controls {

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent)
{
    // Margin and indent stay 0 because AutoSize counts only the text's own width and height.
    setMargin(0);
    setIndent(0);
    SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    AutoSize();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AutoSize();
}

void TLabel::AutoSize()
{
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

TPanel::TPanel(Bevel bevel, QWidget* parent) : QFrame(parent)
{
    if (bevel == Bevel::Raised) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

TRadioButton::TRadioButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent)
{
    // Checking one unchecks the other auto-exclusive buttons under the same parent.
    setAutoExclusive(true);
}

}  // namespace torvane::ui::controls
