/*
 * Builds the button pictures from plain shapes at fixed pixel coordinates. DrawGlyph chooses the
 * drawing function inside the callback that DrawGlyphCanvas runs with its painter. Shapes go from
 * back to front, and pen and brush stay as the last shape left them, so each function sets its own
 * before it draws.
 */
#include "Glyphs.h"

#include <QPainter>
#include <QPolygon>

#include "ui/GlyphCanvas.h"

namespace torvane::ui {
namespace {

const QColor kGreen(0, 160, 0);
const QColor kRed(220, 0, 0);
const QColor kDark(40, 40, 40);

// An arrow 9 pixels long on the row `y`, pointing right when `right`.
void DrawArrow(QPainter& p, int left, int y, bool right)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    // The shaft takes the half away from the tip. With left 14, pointing right, it covers x 14 to
    // 18 and the tip is at 22; with left 0, pointing left, it covers 4 to 8 and the tip is at 0.
    const int shaftLeft = right ? left : left + 4;
    p.drawRect(shaftLeft, y - 1, 5, 3);
    const int tip = right ? left + 8 : left;
    const int base = left + 4;
    p.drawPolygon(QPolygon({QPoint(base, y - 4), QPoint(tip, y), QPoint(base, y + 4)}));
}

void DrawComputer(QPainter& p)
{
    p.setPen(kDark);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(1, 1, 11, 9);
    p.setBrush(QColor(40, 80, 200));
    p.drawRect(3, 3, 7, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(0, 12, 14, 3);
    DrawArrow(p, 14, 7, true);
}

void DrawChip(QPainter& p)
{
    DrawArrow(p, 0, 7, false);
    p.setPen(kDark);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(12, 3, 9, 9);
    p.setPen(QColor(180, 180, 180));
    // Four pins a side, at y 4, 6, 8 and 10. The right ones end at x 23, the last column of the
    // canvas.
    for (int y = 4; y <= 11; y += 2) {
        p.drawLine(10, y, 11, y);
        p.drawLine(22, y, 23, y);
    }
}

void DrawFolder(QPainter& p)
{
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(230, 190, 40));
    p.drawPolygon(QPolygon({QPoint(2, 3), QPoint(8, 3), QPoint(10, 5), QPoint(18, 5), QPoint(18, 14), QPoint(2, 14)}));
    // The front flap covers the lower part of the back and shares its bottom edge from x 2 to 18.
    p.setBrush(QColor(255, 225, 90));
    p.drawPolygon(QPolygon({QPoint(5, 8), QPoint(22, 8), QPoint(18, 14), QPoint(2, 14)}));
}

void DrawFloppy(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawPolygon(QPolygon({QPoint(0, 3), QPoint(7, 8), QPoint(0, 13)}));
    p.setPen(kDark);
    p.setBrush(QColor(40, 60, 140));
    p.drawRect(9, 1, 13, 13);
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(12, 1, 7, 4);
    p.setBrush(Qt::white);
    p.drawRect(11, 8, 9, 6);
}

void DrawNoEntry(QPainter& p)
{
    // Smoothed edges would blend with the ground colour, and the mask, which matches one exact
    // colour, would leave them as a fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(150, 0, 0));
    p.setBrush(kRed);
    p.drawEllipse(QPoint(12, 8), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Without a pen this fills x 8 to 16 and y 7 to 9, centred on the disc's (12, 8).
    p.drawRect(8, 7, 9, 3);
}

}  // namespace

QPixmap DrawGlyph(Glyph glyph)
{
    return DrawGlyphCanvas(24, 16, [glyph](QPainter& painter) {
        // A value outside the enumeration draws nothing and gives a wholly transparent picture.
        switch (glyph) {
        case Glyph::Program:
            DrawComputer(painter);
            break;
        case Glyph::Read:
            DrawChip(painter);
            break;
        case Glyph::Open:
            DrawFolder(painter);
            break;
        case Glyph::Save:
            DrawFloppy(painter);
            break;
        case Glyph::Exit:
            DrawNoEntry(painter);
            break;
        }
    });
}

}  // namespace torvane::ui
